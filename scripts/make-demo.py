"""Writes the demo installation (settings, definitions with the EICAR test file)
and the demo USB stick (an autorun.inf that launches a program on it, and EICAR)."""
import hashlib
import sys
from pathlib import Path

install, stick = Path(sys.argv[1]), Path(sys.argv[2])
# The standard anti-virus test file, harmless by design.
eicar = b"X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*"
autorun_program = b"MZ demo program launched by autorun.inf\r\n" * 20


def digests(data):
    return hashlib.sha1(data).hexdigest().upper(), hashlib.md5(data).hexdigest().upper()


sha1, md5 = digests(eicar)
(install / "definitions.xml").write_text(
    '<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n'
    f'  <{sha1} md5="{md5}" risk="EICAR-Test-File" custom="false"/>\n'
    '</definitions>\n')
(install / "config.xml").write_text(
    '<?xml version="1.0" encoding="UTF-8"?>\n<kestrix>\n'
    '  <config autorun_identification="y" automatic_scan="y" drive_open="n" scan_on_start="n"'
    ' silent_mode="n" icon_changed="n" beep="y" ext_engines="y"/>\n</kestrix>\n')
# The credits the about panel shows, as every installation carries them.
credits = Path(__file__).resolve().parents[1] / "app" / "Credits.txt"
(install / "Credits.txt").write_bytes(credits.read_bytes())

(stick / "eicar.com").write_bytes(eicar)
(stick / "setup.exe").write_bytes(autorun_program)
(stick / "autorun.inf").write_text("[autorun]\r\nopen=setup.exe\r\nicon=setup.exe,0\r\n")
(stick / "photos").mkdir(exist_ok=True)
(stick / "photos" / "holiday.txt").write_text("a clean file\r\n")
