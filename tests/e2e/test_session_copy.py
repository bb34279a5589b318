"""One running copy per user session: the names that decide it are the session's own
(Wine has one session; a second session exists only on real Windows, see
docs/platform.md), and a second start in the same session still hands over."""
from conftest import BIN, MAIN_TITLE


def names(wine, *args):
    return wine.run(BIN / "kxnames.exe", *args).stdout.strip()


def test_the_running_copy_holds_session_names_only_and_takes_a_second_start(installation, tmp_path):
    wine = installation.wine
    sid, session = names(wine, "whoami").split()
    installation.start("-firsttime")

    # The copy's own mutex is in the session's namespace; JUCE's machine-wide lock
    # (which ended every other session's copy at its start) is not taken.
    assert names(wine, "mutex", f"Local\\Kestrix-running-{sid}") == "present"
    assert names(wine, "mutex", f"Global\\Kestrix-running-{sid}") == "absent"
    assert names(wine, "mutex", "Global\\juceAppLock_Kestrix") == "absent"
    assert names(wine, "mutex", "Local\\juceAppLock_Kestrix") == "absent"
    # The hand-over pipe carries the user and the session in its name.
    assert names(wine, "pipe", f"\\\\.\\pipe\\Kestrix-{sid}-{session}") == "present"
    assert names(wine, "pipe", f"\\\\.\\pipe\\Kestrix-{sid}-{int(session) + 1}") == "absent"

    # A second start in the same session hands its line over and ends; the running
    # copy shows its window.
    assert wine.launch_and_wait(installation.exe, "", timeout=60) == 0
    wine.wait_for(lambda: MAIN_TITLE in wine.visible_titles(), what="the running copy's window")
    assert [w[5] for w in wine.windows()].count(MAIN_TITLE) == 1
    assert installation.process.poll() is None
    installation.end_session()
    assert names(wine, "mutex", f"Local\\Kestrix-running-{sid}") == "absent"
