"""The system repairs, the fix and settings panels, the resource library and IcoSweep,
driven as a user and the shell would."""
import re
import shutil
import subprocess
import time
import xml.etree.ElementTree as ET


from conftest import BIN, MAIN_TITLE, winpath
from kestrix_screen import KestrixOnScreen, box_text, reg_value

POLICIES = [
    (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System", "DisableTaskMgr"),
    (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System", "DisableRegistryTools"),
    (r"HKCU\Software\Policies\Microsoft\Windows\System", "DisableCMD"),
    (r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer", "NoFolderOptions"),
]
SHOWALL = r"Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced\Folder\Hidden\SHOWALL"
HIDDEN = ("HKLM\\" + SHOWALL, "CheckedValue")
SHELL_ICONS = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Icons"
METRICS = r"HKCU\Control Panel\Desktop\WindowMetrics"
SETTINGS_ON_SCREEN = ["automatic_scan", "autorun_identification", "drive_open", "scan_on_start",
                      "ext_engines", "silent_mode", "icon_changed", "beep"]
FIXER = "Automated Fixer"


def reg_delete(wine, key, name):
    wine.run("reg", "delete", key, "/v", name, "/f")


def set_policies(wine, **values):
    """values by value name; CheckedValue is the machine-wide one."""
    for key, name in POLICIES + [HIDDEN]:
        if name in values:
            wine.reg_add(key, name, str(values[name]), "REG_DWORD")


def policy_values(wine):
    return {name: reg_value(wine, key, name) for key, name in POLICIES + [HIDDEN]}


def xdotool(wine, *args):
    subprocess.run(["xdotool", *map(str, args)], env=wine.env, check=True)


def visible(wine, title):
    return next((w for w in wine.windows() if w[0] and w[5] == title), None)


def wait_box(wine, title, timeout=120):
    return wine.wait_for(lambda: visible(wine, title), timeout=timeout, what=f'the "{title}" box')


def dismiss(wine, title):
    """Clicks into the box (keys reach it only then) and presses Return for its one button."""
    _, x, y, width, height, _ = wait_box(wine, title)
    wine.wait_painted(x, y, width, height, what=f'the "{title}" box to be painted')
    xdotool(wine, "mousemove", x + width // 2, y + height // 3, "click", 1)
    wine.wait_foreground(title)
    xdotool(wine, "key", "Return")
    wine.wait_for(lambda: not visible(wine, title), what=f'the "{title}" box to close')


def box_says(wine, box, name, *lines):
    """Whether the box's message, read from the screen, holds each line (blanks aside:
    the reader does not keep the report's indentation)."""
    text = box_text(wine, box, name).replace(" ", "")
    missing = [line for line in lines if line.replace(" ", "") not in text]
    assert not missing, f"{missing} not in {text!r}"


def run_fix_registry(wine, window, result_title):
    """Clicks "Fix Registry" and waits for the result box; returns (box, seconds to it)."""
    window.click_panel(328 + 52, 104 + 16)
    started = time.time()
    wait_box(wine, FIXER, timeout=60)
    box = wait_box(wine, result_title, timeout=40)
    return box, time.time() - started


def test_policy_repair_from_the_fix_panel(installation):
    wine = installation.wine
    set_policies(wine, DisableTaskMgr=2, DisableRegistryTools=1, DisableCMD=1, NoFolderOptions=1, CheckedValue=0)
    installation.start("-firsttime")
    window = KestrixOnScreen(installation)
    window.show_panel(1)
    wine.screenshot("fix-panel")

    # All five disabled: the Automated Fixer first, Escape does not close it.
    window.click_panel(328 + 52, 104 + 16)
    started = time.time()
    fixer = wait_box(wine, FIXER, timeout=60)
    xdotool(wine, "mousemove", fixer[1] + fixer[3] // 2, fixer[2] + fixer[4] // 3, "click", 1)
    xdotool(wine, "key", "Escape")
    time.sleep(0.5)
    wine.screenshot("automated-fixer")
    assert visible(wine, FIXER), "Escape closed the Automated Fixer"
    assert not visible(wine, "Success!")
    full = wait_box(wine, "Success!", timeout=40)
    elapsed = time.time() - started
    assert 4.3 <= elapsed <= 15, elapsed
    assert not visible(wine, FIXER)
    box_says(wine, full, "policy-repair-report-five", "Following error(s) has been repaired!",
             "(1) Task Manager disabled!", "(2) Registry Editor disabled!", "(3) Command Console disabled!",
             "(4) Folder Options disabled!", "(5) Hidden File Options disabled!")
    assert policy_values(wine) == {"DisableTaskMgr": "0x0", "DisableRegistryTools": "0x0", "DisableCMD": "0x0",
                                   "NoFolderOptions": "0x0", "CheckedValue": "0x1"}
    dismiss(wine, "Success!")

    # Healthy now: a second run finds nothing.
    info, elapsed = run_fix_registry(wine, window, "Info")
    assert elapsed >= 4.3
    box_says(wine, info, "policy-repair-no-errors", "No errors on your system!")
    assert not visible(wine, "Success!")
    dismiss(wine, "Info")

    # Two items only: a report of two lines, so a box shorter than the one of five.
    set_policies(wine, NoFolderOptions=1, CheckedValue=2)
    two, _ = run_fix_registry(wine, window, "Success!")
    box_says(wine, two, "policy-repair-report-two", "(1) Folder Options disabled!", "(2) Hidden File Options disabled!")
    assert two[4] < full[4]
    assert policy_values(wine)["NoFolderOptions"] == "0x0" and policy_values(wine)["CheckedValue"] == "0x1"
    dismiss(wine, "Success!")

    # The machine-wide key unwritable: the four user values are repaired, then the error.
    set_policies(wine, DisableTaskMgr=1, DisableRegistryTools=1, DisableCMD=1, NoFolderOptions=1, CheckedValue=0)
    assert wine.run(BIN / "kxrepairtool.exe", "lockkey", SHOWALL).returncode == 0
    error, _ = run_fix_registry(wine, window, "Error")
    box_says(wine, error, "policy-repair-no-access", "Cannot access registry!")
    assert not visible(wine, "Success!")
    assert policy_values(wine) == {"DisableTaskMgr": "0x0", "DisableRegistryTools": "0x0", "DisableCMD": "0x0",
                                   "NoFolderOptions": "0x0", "CheckedValue": "0x0"}
    dismiss(wine, "Error")
    time.sleep(0.5)
    assert not visible(wine, "Success!")
    installation.end_session()


def attributes(wine, path):
    """The attribute letters Wine's attrib shows for one file or folder."""
    # Asked again when attrib says nothing: right after a server restart (map_drive) Wine
    # now and then fails the first programs on a loaded machine.
    for _ in range(5):
        out = wine.run("attrib", path).stdout.strip()
        if path[:2] in out:
            return out[:out.index(path[:2])].replace(" ", "")
        time.sleep(0.5)
    return None


def test_hidden_attribute_repair_from_the_fix_panel(installation, tmp_path):
    wine = installation.wine
    # No removable drive: "Oops", and nothing runs.
    installation.start("-firsttime")
    window = KestrixOnScreen(installation)
    window.show_panel(1)
    window.click_panel(328 + 52, 184 + 16)
    wait_box(wine, "Oops")
    wine.screenshot("hidden-repair-oops")
    dismiss(wine, "Oops")
    installation.end_session()

    stick = tmp_path / "stick"
    (stick / "docs").mkdir(parents=True)
    (stick / "letter.doc").write_bytes(b"letter")
    (stick / "docs" / "report.doc").write_bytes(b"report")
    wine.map_drive("E", stick, "floppy")
    hidden = [r"E:\letter.doc", r"E:\docs", r"E:\docs\report.doc"]
    for path in hidden:
        # one switch at a time: Wine's attrib applies only the last of several
        wine.run("attrib", "+h", path, check=True)
        assert "H" in attributes(wine, path)

    # Started from a folder holding a program named attrib.exe: the system's own runs.
    working = tmp_path / "working"
    working.mkdir()
    shutil.copy(BIN / "kxrepairtool.exe", working / "attrib.exe")
    installation.install_program()
    args, env = wine._launch_args(installation.exe, "-firsttime")
    installation.process = subprocess.Popen(args, env=env, cwd=working,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = KestrixOnScreen(installation)
    window.show_panel(1)
    window.click_panel(328 + 52, 184 + 16)
    # Wine's attrib clears only the last of the three switches, the hidden one.
    wine.wait_for(lambda: all("H" not in attributes(wine, p) for p in hidden),
                  what="the stick's files to be shown again")
    assert not visible(wine, "Oops")
    assert not (working / "planted-attrib-ran").exists()
    installation.end_session()


def test_settings_panel_toggles_reach_config_after_end_session(installation):
    wine = installation.wine
    installation.write_config(icon_changed="y")
    reg_delete(wine, SHELL_ICONS, "3")
    installation.start("-firsttime")
    window = KestrixOnScreen(installation)
    window.show_panel(2)
    wine.screenshot("settings-panel")
    # Every toggle but the folder icon one, which is disabled under Wine (a later
    # Windows than XP) and still shows its stored state; clicking it does nothing.
    for row, key in enumerate(SETTINGS_ON_SCREEN):
        tick = (window.panel_x + 64, window.top + 64 + 32 * row, 22, 24)
        before = wine.wait_still(tick, what=f"the {key} toggle to be painted")
        window.click_panel(64 + 11, 64 + 32 * row + 12)
        if key != "icon_changed":   # the disabled one shows no change to wait for
            wine.wait_still(tick, unlike=before, min_change=8, what=f"the {key} toggle to change")
    wine.screenshot("settings-panel-clicked")
    installation.end_session()

    config = ET.parse(installation.config).getroot().find("config")
    expected = {key: "y" for key in SETTINGS_ON_SCREEN}
    assert {key: config.get(key) for key in SETTINGS_ON_SCREEN} == expected
    assert reg_value(wine, SHELL_ICONS, "3") is None


def test_resource_library_contents(wine):
    out = wine.run(BIN / "kxrepairtool.exe", "resources", winpath(BIN / "resource.dll")).stdout.splitlines()
    resources = [line.split()[1:4] for line in out if line.startswith("resource ")]
    assert resources == [["XM", "102", "1033"]] + [["3", str(i), "1033"] for i in range(1, 10)] + [
        ["14", "101", "1033"], ["16", "1", "1033"], ["24", "2", "1033"]]
    images = [line.split()[2:7] for line in out if line.startswith("image 101 ")]
    assert images == [[str(i + 1), str(size), str(size), str(bits), "rgb"]
                      for i, (bits, size) in enumerate((b, s) for b in (4, 8, 32) for s in (48, 32, 16))]
    strings = dict(line[len("string "):].split("=", 1) for line in out if line.startswith("string "))
    assert strings == {"CompanyName": "Kestrix", "FileDescription": "Kestrix Resource Container",
                       "FileVersion": "1, 0, 0, 1", "InternalName": "Kestrix Resource Container",
                       "LegalCopyright": "Copyright (C) Kestrix", "OriginalFilename": "resource.dll",
                       "ProductName": " resource Dynamic Link Library", "ProductVersion": "1, 0, 0, 1"}
    fixed = dict(line.split()[1:3] for line in out if line.startswith("fixed "))
    assert fixed == {"version": "1.0.0.1", "product": "1.0.0.1", "flagsmask": "0x17", "flags": "0x0",
                     "os": "4", "type": "2", "subtype": "0"}
    assert "translation 0409 1200" in out
    # The manifest is empty: no dependencies.
    exports = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", str(BIN / "resource.dll")],
                             capture_output=True, text=True).stdout
    assert re.search(r"Export Address Table\s+00000000", exports)
    assert "DLL Name" not in exports


def test_kestrix_loads_the_resource_library_from_its_installation(installation):
    installation.start()
    out = installation.wine.run(BIN / "kxrepairtool.exe", "modules", MAIN_TITLE).stdout.lower()
    assert (winpath(installation.folder / "resource.dll")).lower() in out
    installation.end_session()


FLUSH_CASES = [
    # (command tail, the folder icon is on before, flushed)
    ("-flush", True, True),
    ("-FLUSH", True, True),
    ("", True, False),
    ("-flush extra", True, False),
    ("-flush", False, True),
]


def test_icosweep_switches_the_icon_off_and_refreshes_only_for_flush(wine):
    for tail, icon_on, flushed in FLUSH_CASES:
        reg_delete(wine, METRICS, "Shell Icon Size")
        if icon_on:
            wine.reg_add(SHELL_ICONS, "3", r"C:\Program Files\Kestrix\resource.dll,0")
        else:
            reg_delete(wine, SHELL_ICONS, "3")
        assert wine.launch_and_wait(BIN / "IcoSweep.exe", tail, timeout=60) == 0, tail
        # The refresh leaves the absent size present as "32".
        assert reg_value(wine, METRICS, "Shell Icon Size") == ("32" if flushed else None), tail
        expected_icon = None if flushed or not icon_on else r"C:\Program Files\Kestrix\resource.dll,0"
        assert reg_value(wine, SHELL_ICONS, "3") == expected_icon, tail


def test_icosweep_passes_over_a_window_that_never_answers(wine, tmp_path):
    flag = tmp_path / "hung"
    hung = wine.start(BIN / "kxrepairtool.exe", "hang", "60", winpath(flag))
    try:
        wine.wait_for(lambda: flag.exists(), what="the hung window")
        wine.reg_add(METRICS, "Shell Icon Size", "48")
        started = time.time()
        sweep = wine.launch(BIN / "IcoSweep.exe", "-flush")
        seen = set()
        while sweep.poll() is None and time.time() - started < 50:
            seen.update(w[5] for w in wine.windows() if w[0])
            time.sleep(0.2)
        elapsed = time.time() - started
        assert sweep.wait(timeout=10) == 0
        # two broadcasts, each waiting at most 2 s on the hung window, not its 60 s
        assert elapsed < 12, elapsed
        assert not any("Icon Cache" in title or "IcoSweep" in title for title in seen), seen
        assert reg_value(wine, METRICS, "Shell Icon Size") == "48"
    finally:
        hung.kill()
        hung.wait()


def test_end_session_while_the_fixer_is_open_ends_the_program_without_repairing(installation):
    wine = installation.wine
    set_policies(wine, DisableTaskMgr=1)
    installation.start("-firsttime")
    window = KestrixOnScreen(installation)
    window.show_panel(1)
    window.click_panel(328 + 52, 104 + 16)
    wait_box(wine, FIXER, timeout=60)
    started = time.time()
    installation.end_session()
    assert time.time() - started < 4   # well before the Fixer's five seconds are up
    assert installation.process.returncode == 0
    assert policy_values(wine)["DisableTaskMgr"] == "0x1"
