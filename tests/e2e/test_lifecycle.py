"""Start-up, single instance and the end of a Windows session."""
import os
import subprocess
import time
import xml.etree.ElementTree as ET

import pytest

from conftest import BIN, MAIN_TITLE, winpath
from kestrix_screen import IGNORE, answer_prompt, digests

SETTINGS = ["autorun_identification", "automatic_scan", "drive_open", "scan_on_start",
            "silent_mode", "icon_changed", "beep", "ext_engines"]


def test_end_session_saves_every_setting_and_keeps_unknown_content(installation):
    installation.config.write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<settings owner="someone">\n'
        '  <note text="keep me"><inner/></note>\n'
        '  <config beep="Y" drive_open="yes" colour="blue"/>\n'
        '  <other a="1"/>\n'
        '</settings>\n')
    installation.start()
    installation.end_session()

    root = ET.parse(installation.config).getroot()
    assert root.tag == "settings" and root.get("owner") == "someone"
    assert [child.tag for child in root] == ["note", "config", "other"]
    assert root.find("note").get("text") == "keep me" and root.find("note/inner") is not None
    assert root.find("other").get("a") == "1"
    config = root.find("config")
    expected = {key: "n" for key in SETTINGS}
    expected["beep"] = "y"                    # "Y" reads as on
    assert {key: config.get(key) for key in SETTINGS} == expected
    assert config.get("colour") == "blue"
    # attributes that existed keep their place; missing ones follow in order
    assert list(config.keys()) == ["beep", "drive_open", "colour"] + [
        k for k in SETTINGS if k not in ("beep", "drive_open")]


def test_missing_config_is_created_on_end_session(installation):
    installation.start()
    installation.end_session()
    config = ET.parse(installation.config).getroot().find("config")
    assert {key: config.get(key) for key in SETTINGS} == {key: "n" for key in SETTINGS}


def test_end_session_found_while_a_scan_window_closes_still_ends_the_program(installation, tmp_path):
    """A sender held up between finding the window and sending to it (a loaded machine
    does that) must not have found a scan window, of the same title, that has closed
    in between: the message would be lost and the program would go on."""
    folder = tmp_path / "folder"
    folder.mkdir()
    virus = b"defined as a virus for the session end" * 20
    (folder / "virus.bin").write_bytes(virus)
    installation.write_definitions([(*digests(virus), "worm", "false")])
    wine = installation.wine
    installation.start(f'-dir "{winpath(folder)}"')
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")

    go = tmp_path / "send-now"
    sender = installation.send_session_end(wparam=0, go_file=go)
    # Found with the scan window open and on top; sent once it has closed ("Ignore").
    answer_prompt(wine, IGNORE)
    wine.wait_for(lambda: MAIN_TITLE not in wine.visible_titles(), what="the scan window to close")
    go.write_text("")
    installation.await_session_end(sender, timeout=60)
    assert installation.process.returncode == 0
    assert installation.config.exists()           # saved by the session end
    assert (folder / "virus.bin").exists()


@pytest.mark.parametrize("tail, shown", [("", False), ("-firsttime", True),
                                         ("-FIRSTTIME", True), ("-firsttime now", False)])
def test_main_window_is_shown_only_when_asked(installation, tail, shown):
    installation.start(tail)
    wine = installation.wine
    if shown:
        wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the main window to show")
    else:
        wine.wait_for(lambda: any(w[5] == MAIN_TITLE for w in wine.windows()), what="start-up")
        assert MAIN_TITLE not in wine.visible_titles()
    installation.end_session()


def test_second_start_without_arguments_shows_the_running_copy(installation):
    installation.start()
    wine = installation.wine
    assert MAIN_TITLE not in wine.visible_titles()
    assert wine.launch_and_wait(installation.exe) == 0
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the running copy to show its window")
    assert installation.process.poll() is None
    visible, x, y, width, height, _ = wine.shown_window(MAIN_TITLE)
    assert (width, height) == (600, 400)
    assert (x, y) == ((1024 - 600) // 2, (768 - 400) // 2)
    installation.end_session()


# Second starts: every start's request is handled once, by the copy that runs.

CLAIM = b"KX-ENGINE-CLAIM"     # the stand-in engine claims (and keeps) such files


def scanned_paths(log):
    """Paths the stand-in engine was asked about, in order."""
    if not log.exists():
        return []
    return [line.split("|")[2] for line in log.read_text(encoding="utf-8").splitlines()
            if line.split("|")[1] == "scan"]


def with_engine_log(installation, tmp_path, **settings):
    """ext_engines on with the claiming stand-in engine, which logs every file it is asked
    about: the log tells which requests were handled, and how often."""
    installation.install_engine("ClaimingEngine")
    installation.write_config(ext_engines="y", **settings)
    log = tmp_path / "engine.log"
    return log, {"KX_ENGINE_LOG": winpath(log)}


def success_box(wine):
    return next((w for w in wine.windows() if w[0] and w[5] == "Success!"), None)


def dismiss_success_box(wine):
    """Clicks the OK button of the visible "Success!" box (bottom centre)."""
    box = wine.wait_for(lambda: success_box(wine), what="a Success! box")
    _, x, y, width, height, _ = box
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + int(height * 0.95) - 14),
                    "click", "1"], env=wine.env, check=True)


def test_starts_while_the_start_up_box_is_open_are_handled_after_it_in_order(installation, tmp_path):
    first = tmp_path / "first.txt"
    first.write_bytes(b"clean")
    clean = [tmp_path / f"clean{i}.txt" for i in range(5)]
    for path in clean:
        path.write_bytes(b"also clean " + path.name.encode())
    infected = tmp_path / "infected.bin"
    infected.write_bytes(os.urandom(3000))
    data = infected.read_bytes()
    installation.write_definitions([(*digests(data), "test", "false")])
    log, env = with_engine_log(installation, tmp_path, silent_mode="y")
    wine = installation.wine

    installation.start(f'-file "{winpath(first)}"', env)
    wine.wait_for(lambda: success_box(wine), what="the start-up Success! box")
    # Arrival order: two clean files, the infected one, three clean ones.
    order = clean[:2] + [infected] + clean[2:]
    for path in order:
        assert wine.launch_and_wait(installation.exe, f'-file "{winpath(path)}"', timeout=60,
                                    extra_env=env) == 0
    # All taken, none handled inside the open box.
    assert scanned_paths(log) == [winpath(first)]
    assert infected.exists()

    expected = [winpath(first)]
    for path in clean:
        dismiss_success_box(wine)
        expected.append(winpath(path))
        wine.wait_for(lambda: success_box(wine) and len(scanned_paths(log)) == len(expected),
                      what=f"the Success! box of {path.name}")
        assert scanned_paths(log) == expected
        # The infected file comes between the second and the third clean file.
        assert infected.exists() == (path in clean[:2])
    dismiss_success_box(wine)
    wine.wait_for(lambda: not success_box(wine), what="the last box to close")
    assert installation.process.poll() is None
    installation.end_session()
    assert scanned_paths(log) == expected


def test_twenty_copies_started_at_once_each_have_their_request_handled_once(installation, tmp_path):
    files = []
    for i in range(20):
        path = tmp_path / f"clean{i:02}.txt"
        path.write_bytes(b"clean %d" % i)
        files.append(path)
    log, env = with_engine_log(installation, tmp_path)
    installation.install_program()
    wine = installation.wine

    launchers = [wine.launch(installation.exe, f'-file "{winpath(path)}"', extra_env=env) for path in files]
    # One copy runs, its start-up box open; every other one ends once its request is
    # taken, without waiting for that box.
    deadline = time.time() + 60
    while sum(p.poll() is not None for p in launchers) < len(launchers) - 1 and time.time() < deadline:
        time.sleep(0.5)
    ended = [p for p in launchers if p.poll() is not None]
    assert len(ended) == len(launchers) - 1, "extra copies still running"
    assert [p.returncode for p in ended] == [0] * len(ended)
    running = next(p for p in launchers if p.poll() is None)
    installation.process = running

    # Each request in turn: one box, one verdict.
    for handled in range(1, len(files) + 1):
        wine.wait_for(lambda: success_box(wine) and len(scanned_paths(log)) == handled,
                      what=f"request {handled}")
        dismiss_success_box(wine)
    wine.wait_for(lambda: not success_box(wine), what="the last box to close")
    installation.end_session()
    assert running.returncode == 0
    assert sorted(scanned_paths(log)) == sorted(winpath(p) for p in files)


def test_second_starts_while_the_running_copy_ends_hand_over_or_take_its_place(installation, tmp_path):
    """Copies started around the end of the running copy's session each either hand
    their request over or become the next running copy: none ends with an error, and
    the one that runs on is a whole running copy."""
    files = []
    for i in range(6):
        path = tmp_path / f"clean{i}.txt"
        path.write_bytes(b"clean %d" % i)
        files.append(path)
    log, env = with_engine_log(installation, tmp_path, silent_mode="y")
    wine = installation.wine
    first = installation.start("", env)

    ending = wine.start(BIN / "kxmsg.exe", "endsession", MAIN_TITLE)
    launchers = []
    for path in files:
        launchers.append(wine.launch(installation.exe, f'-file "{winpath(path)}"', extra_env=env))
        time.sleep(0.05)   # spread over the running copy's shutdown
    assert ending.wait(timeout=60) == 0
    assert first.wait(timeout=60) == 0

    wine.wait_for(lambda: sum(p.poll() is None for p in launchers) <= 1, timeout=120,
                  what="every copy but the next running one to end",
                  seen=lambda: [p.poll() for p in launchers])
    ended = [p for p in launchers if p.poll() is not None]
    assert [p.returncode for p in ended] == [0] * len(ended)
    running = [p for p in launchers if p.poll() is None]
    if running:
        installation.process = running[0]
        wine.wait_for(lambda: any(w[5] == MAIN_TITLE for w in wine.windows()), what="the next running copy's window")
        installation.end_session(timeout=60)
        assert running[0].returncode == 0
    scanned = scanned_paths(log)   # each request is scanned once at most
    assert len(scanned) == len(set(scanned))


def test_end_session_with_requests_queued_drops_them_and_quits_promptly(installation, tmp_path):
    files = []
    for i in range(41):
        path = tmp_path / f"clean{i:02}.txt"
        path.write_bytes(b"clean %d" % i)
        files.append(path)
    log, env = with_engine_log(installation, tmp_path, beep="y")
    wine = installation.wine

    installation.start("", env)
    # The first request's box is open; forty more wait behind it.
    for path in files:
        assert wine.launch_and_wait(installation.exe, f'-file "{winpath(path)}"', timeout=60,
                                    extra_env=env) == 0
        if path == files[0]:
            wine.wait_for(lambda: success_box(wine), what="the first Success! box")

    started = time.time()
    installation.end_session(timeout=60)
    assert time.time() - started < 5
    assert installation.process.returncode == 0
    assert scanned_paths(log) == [winpath(files[0])]   # the rest dropped, not handled on the way out
    assert 'beep="y"' in installation.config.read_text()


def test_a_file_request_while_a_scan_prompt_is_open_waits_for_the_answer(installation, tmp_path):
    """The prompt's scanner holds the verdict lock until it is answered; the handed-over
    file verdict waits for it on the message thread without blocking the prompt."""
    folder = tmp_path / "folder"
    folder.mkdir()
    virus = folder / "virus.bin"
    data = os.urandom(2500)
    virus.write_bytes(data)
    installation.write_definitions([(*digests(data), "worm", "false")])
    clean = tmp_path / "clean.txt"
    clean.write_bytes(b"clean")
    log, env = with_engine_log(installation, tmp_path)     # not silent: the prompt waits
    wine = installation.wine

    installation.start(f'-dir "{winpath(folder)}"', env)
    wine.wait_for(lambda: "Virus Found!" in wine.visible_titles(), what="the virus prompt")
    assert wine.launch_and_wait(installation.exe, f'-file "{winpath(clean)}"', timeout=60, extra_env=env) == 0
    assert scanned_paths(log) == []                         # waits behind the prompt

    # No shortcut keys: Escape closes the prompt with the "Ignore all" answer. The
    # second copy has had the keyboard meanwhile; a click on the prompt's text gives it back.
    _, x, y, width, height, _ = wine.shown_window("Virus Found!")
    subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + 20), "click", "1"], env=wine.env, check=True)
    subprocess.run(["xdotool", "key", "Escape"], env=wine.env, check=True)
    wine.wait_for(lambda: success_box(wine), what="the Success! box of the file request")
    assert scanned_paths(log) == [winpath(clean)]
    assert virus.exists()
    installation.end_session()


def test_command_lines_from_juce_broadcasts_are_ignored(installation, tmp_path):
    """JUCE's own hand-over listener is still there; what any program broadcasts to it
    does not reach the command line."""
    planted = tmp_path / "planted.txt"
    planted.write_bytes(b"clean")
    genuine = tmp_path / "genuine.txt"
    genuine.write_bytes(b"clean too")
    log, env = with_engine_log(installation, tmp_path)
    wine = installation.wine
    installation.start("", env)

    assert wine.run(BIN / "kxmsg.exe", "jucebroadcast", f'Kestrix/-file "{winpath(planted)}"').returncode == 0
    # Handled after anything posted before it: once its box is up, the broadcast is done with.
    assert wine.launch_and_wait(installation.exe, f'-file "{winpath(genuine)}"', extra_env=env) == 0
    wine.wait_for(lambda: success_box(wine), what="the Success! box of the genuine request")
    assert scanned_paths(log) == [winpath(genuine)]
    installation.end_session()
