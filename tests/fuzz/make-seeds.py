#!/usr/bin/env python3
"""Writes a fuzz target's seed corpus into a folder.

    make-seeds.py [TARGET] FOLDER      TARGET: xm (the default), xml, autorun or pe

xm: the about tune, the reference-comparison modules, and small modules that use every
effect, envelope and loop kind. xml: the installer's data files, update documents and
small documents that use every construct the XML front reads. autorun: autorun.inf
values as UTF-16 units. pe: small executables and near-executables, some carrying
the signature engine's signature."""
import importlib.util
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def xm_seeds(out):
    tune = load(ROOT / "resource" / "make-about-tune.py", "about_tune")
    tune.tune().write(out / "about-tune.xm")
    modules = load(ROOT / "tests" / "music" / "make_modules.py", "make_modules")
    for name, module in modules.all_modules().items():
        module.write(out / f"{name}.xm")
    # Every effect number with a few parameters, on a short pattern.
    for effect in range(36):
        m = tune.Module(2, f"fx{effect}", speed=3)
        m.instrument(tune.Instrument(tune.Sample([((i * 37) % 200 - 100) * 200 for i in range(256)],
                                                 loop=(32, 200), ping_pong=effect % 2 == 1),
                                     volume_envelope=[(0, 64), (8, 20), (20, 40)], sustain=1, loop=(0, 2)))
        p = m.pattern(8)
        for row, parameter in enumerate((0x00, 0x11, 0x8F, 0xF1, 0x3A, 0x63, 0xE5, 0xFF)):
            p.put(row, 0, tune.note("C-4") + row, 1, 0x10 + 8 * row, effect, parameter)
            p.put(row, 1, tune.note("G-3"), 1, 0x60 + row, 0x0E, (row << 4) | 3)
        m.orders = [0]
        m.write(out / f"effect-{effect:02d}.xm")



def xml_seeds(out):
    for name in ("config.xml", "definitions.xml"):
        (out / name).write_bytes((ROOT / "installer" / name).read_bytes())
    documents = {
        "manifest": '<?xml version="1.0"?>\n<kestrix>\n  <news text="ignored"/>\n  <update ver="2.6.3" stamp="1"/>\n</kestrix>\n',
        "update": '<?xml version="1.0" encoding="UTF-8"?>\n<definitions>\n  <0A1B md5="FF" risk="Worm.Autorun" custom="true"/>\n'
                  '  <AB12 md5="00" risk="a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;"/>\n</definitions>\n',
        "entities": "<r a='&#65;&#x42;&#x1F600;&#0;&unknown;&amp' b=\"x&#12345678901234;\">t &lt;&#10;&#13;</r>",
        "cdata-comments": "<!-- c --><r><![CDATA[ <not> & ]]><!-- in --> text\r\n more<e/></r><!-- after -->",
        "instructions": "<?xml version='1.0'?><?pi data?>\n<r><?inner?><a/></r>",
        "doctype": '<!DOCTYPE r [<!ENTITY e "<x/>">]><r>&e;</r>',
        "doctype-empty": "<!DOCTYPE  ><r a='&e;'/>",
        "nested": "<a>" + "<b x='1'>" * 20 + "t" + "</b>" * 20 + "</a>",
        "long-attributes": "<r " + " ".join(f'attribute{i}="value number {i} with text"' for i in range(8)) + "/>",
        "mixed-text": "<r>one<a/>two<b>three</b>  \n  <c/>four</r>",
        "unicode": "<r\u00e9 \u4e2d='\u00e9\u4e2d\U0001F600'>\u00e9\U0001F600</r\u00e9>",
        "gap-after-lt": "< r a = \"1\" ></ r>",
        "unterminated": "<r a=\"open",
        "junk-after": "<r/>junk<x>",
        "digits-names": "<definitions><3395856CE81F2B7382DEE72602F798B642F14140 md5=\"44D8\"/></definitions>",
    }
    for name, text in documents.items():
        (out / f"{name}.xml").write_bytes(text.encode("utf-8"))
    (out / "bom.xml").write_bytes(b"\xef\xbb\xbf<r a='1'/>")
    utf16 = "<definitions><0A md5='1' risk='\u00e9\U0001F600'/></definitions>"
    (out / "utf-16le.xml").write_bytes(b"\xff\xfe" + utf16.encode("utf-16-le"))
    (out / "utf-16be.xml").write_bytes(b"\xfe\xff" + utf16.encode("utf-16-be"))
    (out / "utf-16le-unpaired.xml").write_bytes(b"\xff\xfe" + "<r a='".encode("utf-16-le") + b"\x00\xd8\x00\xe0\x00\xdc"
                                               + "'/>".encode("utf-16-le"))
    (out / "invalid-utf8.xml").write_bytes(b"<r\xc3 a\xff='\xfe\x80v'>\xc0\xbc\xed\xa0\x80</r\xc3>")


def autorun_seeds(out):
    values = ["setup.exe", "null", "..\\..\\Windows\\explorer.exe", '"quoted path.exe" /s', "sub\\dir\\prog.exe",
              "\U0001F600emo.exe", "e\u0301mo\u4e2d.exe", "\U00020000.exe", "x" * 259, "\U0001F600" * 130,
              "%SystemRoot%\\cmd.exe", "C:\\Windows\\notepad.exe", "\\\\?\\E:\\CON.txt", "dots... ", ""]
    for i, value in enumerate(values):
        (out / f"value-{i:02d}").write_bytes(bytes([i % 4]) + value.encode("utf-16-le"))
    # Unpaired surrogates, which a UTF-16 autorun.inf can hold.
    for i, units in enumerate(([0xD800, 0xE000, 0x41], [0xDC00, 0xDC00], [0xD83D], [0x41, 0xDBFF, 0xFFFF, 0xD800, 0xDFFF])):
        (out / f"surrogates-{i}").write_bytes(bytes([i]) + b"".join(u.to_bytes(2, "little") for u in units))


def pe_seeds(out):
    signature = bytes.fromhex("".join(line.split("#")[0] for line in
                                      (ROOT / "GRAVLOK Engine" / "signature.hex").read_text().splitlines()))

    def executable(offset=0x40, total=0x200, body=b""):
        data = bytearray(max(total, offset + 248))
        data[0:2] = b"MZ"
        data[0x3C:0x40] = offset.to_bytes(4, "little")
        data[offset:offset + 4] = b"PE\0\0"
        data += body
        return bytes(data)

    (out / "minimal").write_bytes(executable())
    (out / "headers-to-the-end").write_bytes(executable(offset=0x100, total=0x100 + 248))
    (out / "infected").write_bytes(executable(body=b"\x90" * 17 + signature + b"\xcc" * 9))
    (out / "infected-at-the-end").write_bytes(executable(body=signature))
    (out / "signature-only").write_bytes(signature)
    (out / "near-miss").write_bytes(executable(body=signature[:127] + bytes([signature[127] ^ 1]) + signature[:64]))
    (out / "mz-no-pe").write_bytes(b"MZ" + b"\0" * 62 + signature)
    huge = bytearray(executable())
    huge[0x3C:0x40] = (0xFFFFFFF0).to_bytes(4, "little")
    (out / "offset-near-4-gib").write_bytes(bytes(huge))
    (out / "dos-header-only").write_bytes(b"MZ" + b"\0" * 62)


def main():
    target, folder = ("xm", sys.argv[1]) if len(sys.argv) == 2 else (sys.argv[1], sys.argv[2])
    out = Path(folder)
    out.mkdir(parents=True, exist_ok=True)
    {"xm": xm_seeds, "xml": xml_seeds, "autorun": autorun_seeds, "pe": pe_seeds}[target](out)


if __name__ == "__main__":
    main()
