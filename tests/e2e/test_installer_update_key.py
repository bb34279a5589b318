"""The installer's /UKEY=: the key update documents are verified with, stored as
"ukey" beside "uurl"; an upgrade keeps it; the build's default goes with the default
server only; a value not of the publishing tool's form is refused."""
import shutil
import subprocess

import pytest

from conftest import BIN, BUILD, ROOT
from kestrix_screen import reg_values
from signing_support import SigningKey

SETUP = next(iter(sorted(BIN.glob("Kestrix-*-setup.exe"))), None)
KEY = r"HKLM\Software\Kestrix"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix"
TARGET = r"C:\Kestrix Key Test"


def install(wine, tail="", setup=None):
    setup = setup or SETUP
    assert setup is not None, "the build makes the installer"
    return wine.launch_and_wait(setup, f"/S {tail} /D={TARGET}".replace("  ", " "), timeout=120)


@pytest.fixture
def installer_wine(wine):
    yield wine
    folder = wine.prefix / "drive_c" / "Kestrix Key Test"
    if (folder / "uninstall.exe").exists():
        wine.uninstall(folder, timeout=60)
    for key in (KEY, UNINSTALL_KEY):
        wine.run("reg", "delete", key, "/f")
    shutil.rmtree(folder, ignore_errors=True)
    wine.stop()


def test_ukey_is_stored_kept_on_upgrade_replaced_when_given_and_removed_on_uninstall(installer_wine):
    wine = installer_wine
    first, second = SigningKey().value, SigningKey().value
    assert install(wine, f"/UURL=http://127.0.0.1:9/kx/ /UKEY={first}") == 0
    assert reg_values(wine, KEY).get("ukey") == first

    assert install(wine) == 0                                   # an upgrade keeps it
    assert reg_values(wine, KEY).get("ukey") == first
    assert install(wine, f'/UKEY="{second}"') == 0              # quoted, as a script may pass it
    assert reg_values(wine, KEY).get("ukey") == second

    # Not a key value the tool makes: refused, and nothing changed.
    for bad in ("ecdsa-p256:short", "garbage" + second[7:], second + "A"):
        assert install(wine, f"/UKEY={bad}") != 0, bad
        assert reg_values(wine, KEY).get("ukey") == second

    folder = wine.prefix / "drive_c" / "Kestrix Key Test"
    assert wine.uninstall(folder, timeout=60) == 0
    assert not (folder / "uninstall.exe").exists()
    assert "ukey" not in reg_values(wine, KEY)


def test_without_ukey_a_new_installation_has_none(installer_wine):
    wine = installer_wine
    assert install(wine, "/UURL=http://127.0.0.1:9/kx/") == 0
    values = reg_values(wine, KEY)
    assert values.get("uurl") == "http://127.0.0.1:9/kx/" and "ukey" not in values


@pytest.fixture(scope="module")
def setup_with_default_key(tmp_path_factory):
    """The installer as the build makes it with KX_DEFAULT_UPDATE_KEY (and a default
    server of the test's own) set."""
    folder = tmp_path_factory.mktemp("setup")
    key = SigningKey().value
    out = folder / "setup-with-default-key.exe"
    defines = {
        "VERSION": "2.6.3", "OUTFILE": out, "KESTRIX_EXE": BIN / "Kestrix.exe",
        "ENGINE_DLL": BIN / "GRAVLOK32 Engine.dll", "CREDITS": ROOT / "app" / "Credits.txt",
        "DATADIR": ROOT / "installer", "PLUGINDIR": BUILD / "win64" / "nsis-plugins" / "x86-unicode",
        "DEFAULT_UURL": "http://127.0.0.1:9/default/", "DEFAULT_UKEY": key,
        "RESOURCE_DLL": BIN / "resource.dll", "ICOSWEEP_EXE": BIN / "IcoSweep.exe",
        "SETUP_HELPER": BIN / "KestrixSetup.exe",
    }
    subprocess.run(["makensis", "-V2", "-INPUTCHARSET", "UTF8", *[f"-D{k}={v}" for k, v in defines.items()],
                    str(ROOT / "installer" / "Kestrix.nsi")], check=True)
    return out, key


def test_the_builds_default_key_goes_with_the_default_server_only(installer_wine, setup_with_default_key):
    wine = installer_wine
    setup, key = setup_with_default_key
    assert install(wine, setup=setup) == 0
    values = reg_values(wine, KEY)
    assert values.get("uurl") == "http://127.0.0.1:9/default/" and values.get("ukey") == key

    wine.run("reg", "delete", KEY, "/v", "ukey", "/f")
    wine.run("reg", "delete", KEY, "/v", "uurl", "/f")
    assert install(wine, "/UURL=http://127.0.0.1:9/other/", setup=setup) == 0
    assert "ukey" not in reg_values(wine, KEY)
