"""Start-up, single instance and the end of a Windows session."""
import xml.etree.ElementTree as ET

import pytest

from conftest import MAIN_TITLE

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
    assert wine.launch_and_wait(installation.exe, timeout=30) == 0
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the running copy to show its window")
    assert installation.process.poll() is None
    visible, x, y, width, height, _ = next(w for w in wine.windows() if w[5] == MAIN_TITLE and w[0])
    assert (width, height) == (600, 400)
    assert (x, y) == ((1024 - 600) // 2, (768 - 400) // 2)
    installation.end_session()
