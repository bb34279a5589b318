"""What could keep the program from ending with the session: an autorun.inf the
system's reader never finishes, a scan stuck in a system call, the engine's own
prompt. The program ends within seconds, saves its settings and leaves the files."""
import os
import time

import pytest

from conftest import read_definitions, winpath
from kestrix_screen import digests
from quarantine_support import read_history
from test_device_arrival import scan_windows
from test_gravlok_engine import infected_executable, install_gravlok, prompts


def timed_end_session(installation, timeout=30):
    started = time.monotonic()
    installation.end_session(timeout=timeout)
    return time.monotonic() - started


def test_a_huge_sparse_autorun_file_is_not_read_for_its_entries(installation, tmp_path):
    """Beyond the bound the entries are not read (from 2 GiB on the system's reader never
    returned): the scan goes on and the program it names is not made a definition. The
    autorun.inf is larger than the quarantine takes, so no copy of it can be kept and,
    as for any file the quarantine cannot hold, it stays where it is (silent: no box)."""
    stick = tmp_path / "stick"
    stick.mkdir()
    inf = stick / "autorun.inf"
    inf.write_bytes(b"[autorun]\r\nopen=setup.exe\r\n")
    os.truncate(inf, 2 ** 31 + 5)
    setup = stick / "setup.exe"
    setup.write_bytes(os.urandom(2000))
    worm = os.urandom(2500)
    (stick / "virus.exe").write_bytes(worm)
    installation.write_config(silent_mode="y")
    installation.write_definitions([(*digests(worm), "worm", "false")])
    wine = installation.wine
    wine.map_drive("E", stick, "floppy")

    installation.start('-disk "E:\\"')
    wine.wait_for(lambda: not (stick / "virus.exe").exists(), timeout=60, what="the worm's deletion")
    wine.wait_for(lambda: not scan_windows(wine), timeout=60, what="the scan to end")
    assert timed_end_session(installation) < 5
    assert inf.exists()
    assert [e["action"] for e in read_history(wine) if e["path"] == "E:\\autorun.inf"] == ["notQuarantined"]
    assert setup.exists()
    assert [d[:2] for d in read_definitions(installation.definitions)] == [digests(worm)]


def test_a_scan_stuck_in_an_engine_call_does_not_hold_up_the_end(installation, tmp_path):
    folder = tmp_path / "scan"
    folder.mkdir()
    (folder / "held.bin").write_bytes(b"judged by the engine, which never answers")
    installation.install_engine("StuckEngine")
    installation.write_config(ext_engines="y", beep="y")
    installation.write_definitions([])
    log = tmp_path / "engine.log"
    wine = installation.wine

    installation.start(f'-dir "{winpath(folder)}"', {"KX_ENGINE_LOG": winpath(log)})
    wine.wait_for(lambda: log.exists() and "|scan|" in log.read_text(), what="the engine's call")
    elapsed = timed_end_session(installation)
    assert elapsed < 5, f"ended after {elapsed:.1f} s"
    assert installation.process.returncode == 0
    assert 'beep="y"' in installation.config.read_text()   # saved before the end
    assert (folder / "held.bin").exists()


def test_a_single_file_scan_waiting_behind_a_stuck_scan_does_not_hold_up_the_end(installation, tmp_path):
    """The stuck engine call holds the verdict lock; a "-file" request handed over by a
    second start waits for it on the message thread when the session ends."""
    folder = tmp_path / "scan"
    folder.mkdir()
    (folder / "held.bin").write_bytes(b"judged by the engine, which never answers")
    single = tmp_path / "single.bin"
    single.write_bytes(b"waits for the verdict lock")
    installation.install_engine("StuckEngine")
    installation.write_config(ext_engines="y")
    installation.write_definitions([])
    log = tmp_path / "engine.log"
    env = {"KX_ENGINE_LOG": winpath(log)}
    wine = installation.wine

    installation.start(f'-dir "{winpath(folder)}"', env)
    wine.wait_for(lambda: log.exists() and "|scan|" in log.read_text(), what="the engine's call")
    # The file is read before its verdict waits for the lock: its access time shows it.
    os.utime(single, (1000, single.stat().st_mtime))
    assert wine.launch_and_wait(installation.exe, f'-file "{winpath(single)}"', timeout=30, extra_env=env) == 0
    wine.wait_for(lambda: single.stat().st_atime > 1000, what="the single file to be read")
    elapsed = timed_end_session(installation)
    assert elapsed < 6, f"ended after {elapsed:.1f} s"
    assert installation.process.returncode == 0
    assert log.read_text().count("|scan|") == 1   # the waiting request reached no engine
    assert single.exists() and (folder / "held.bin").exists()


@pytest.mark.parametrize("how", ["dir", "file"])
def test_end_session_while_the_engines_prompt_is_open_ends_the_program_at_once(installation, tmp_path, how):
    """The engine's prompt runs on a thread of the engine's own: from a folder scan, and
    from a single-file scan whose call holds the program's message thread."""
    folder = tmp_path / "scan"
    folder.mkdir()
    sample = folder / "infected.exe"
    sample.write_bytes(infected_executable(5))
    installation.write_config(ext_engines="y")
    installation.write_definitions([])
    install_gravlok(installation)
    wine = installation.wine

    target = folder if how == "dir" else sample
    installation.start(f'-{how} "{winpath(target)}"')
    wine.wait_for(lambda: prompts(wine), what="the engine's prompt")
    elapsed = timed_end_session(installation)
    assert elapsed < 3, f"ended after {elapsed:.1f} s"
    assert installation.process.returncode == 0
    assert sample.exists()   # the unanswered prompt deleted nothing
