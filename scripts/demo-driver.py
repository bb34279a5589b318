"""Drives the demo: waits for the main window, announces the demo USB stick E: to
Kestrix as Windows would, and (mode "answer", on Xvfb) answers each prompt the way a
careful user would, saving a screenshot of every step. Mode "user" leaves the prompts
to the person at the display."""
import os
import re
import subprocess
import sys
import time
from pathlib import Path

mode, kxmsg, wine64, shots = sys.argv[1], sys.argv[2], sys.argv[3], Path(sys.argv[4])
# The main window's title, from the version the program is built with.
TITLE = "Kestrix v" + re.search(r"project\(Kestrix VERSION ([0-9.]+)",
                                (Path(__file__).resolve().parents[1] / "CMakeLists.txt").read_text()).group(1)


def windows():
    with open(os.devnull, "w") as null:
        out = subprocess.run([wine64, kxmsg, "list"], stdout=subprocess.PIPE, stderr=null,
                             stdin=subprocess.DEVNULL, timeout=30).stdout.decode("utf-8", "replace")
    result = []
    for line in out.splitlines():
        parts = line.strip().split(" ", 6)
        if len(parts) == 7 and parts[1] == "1":
            result.append((int(parts[2]), int(parts[3]), int(parts[4]), int(parts[5]), parts[6]))
    return result


def wait_for(title, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        for w in windows():
            if w[4] == title:
                return w
        time.sleep(0.3)
    return None


def shot(name):
    subprocess.run(["import", "-window", "root", str(shots / (name + ".png"))], check=False)


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=False)


def answer(title, button_share, name):
    """Clicks the button whose centre lies at button_share of the box's width."""
    box = wait_for(title)
    if box is None:
        return False
    time.sleep(0.6)
    shot(name)
    x, y, width, height, _ = box
    click(x + int(width * button_share), y + height - 36)
    time.sleep(0.8)
    return True


if wait_for(TITLE) is None:
    sys.exit("the main window did not appear")
time.sleep(1.5)   # the scan panel slides in
shot("01-main-window")

# The stick arrives: Windows tells every top-level window.
subprocess.run([wine64, kxmsg, "arrival", "E"], stdin=subprocess.DEVNULL,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
if mode != "answer":
    sys.exit(0)

step = 2
if answer("Autorun File Found!", 0.40, f"0{step}-autorun-program"):     # "Yes": a virus
    step += 1
if answer("Autorun.inf File Found!", 0.40, f"0{step}-autorun-file"):    # "Yes": delete it
    step += 1
# The walk then meets the declared program and the EICAR file: "Delete" each.
while answer("Virus Found!", 0.40, f"0{step}-virus-found"):
    step += 1
    if step > 8:
        break
deadline = time.time() + 20
while time.time() < deadline and any(w[4] == TITLE and w[2] == 400 for w in windows()):
    time.sleep(0.3)
shot(f"0{step}-after-the-scan")
