"""The application manifests of Kestrix.exe and IcoSweep.exe, read back from the built
binaries' resources (RT_MANIFEST 1, what Windows applies at start)."""
import xml.etree.ElementTree as ET

import pefile
import pytest

from conftest import BIN

RT_MANIFEST = 24
WINDOWS_7_TO_11 = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                   "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def manifest_of(exe):
    pe = pefile.PE(str(exe), fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = [e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == RT_MANIFEST]
    assert len(found) == 1, "one manifest resource"
    names = found[0].directory.entries
    assert [n.id for n in names] == [1], "the manifest a program is started with is number 1"
    data = names[0].directory.entries[0].data.struct
    return ET.fromstring(pe.get_data(data.OffsetToData, data.Size))


def local(tag):
    return tag.rsplit("}", 1)[-1]


@pytest.mark.parametrize("name", ["Kestrix.exe", "IcoSweep.exe"])
def test_manifest_runs_as_invoker_on_windows_7_to_11_dpi_aware_with_long_paths(name):
    root = manifest_of(BIN / name)
    by_name = {}
    for element in root.iter():
        by_name.setdefault(local(element.tag), []).append(element)

    levels = by_name["requestedExecutionLevel"]
    assert [(e.get("level"), e.get("uiAccess")) for e in levels] == [("asInvoker", "false")]
    assert {e.get("Id") for e in by_name["supportedOS"]} == WINDOWS_7_TO_11
    assert [e.text.strip() for e in by_name["dpiAwareness"]] == ["PerMonitorV2, PerMonitor"]
    assert [e.text.strip() for e in by_name["dpiAware"]] == ["true/pm"]    # before Windows 10 1607
    assert [e.text.strip() for e in by_name["longPathAware"]] == ["true"]
    # Each setting in the namespace Windows reads it from.
    namespaces = {local(e.tag): e.tag.split("}")[0][1:] for e in root.iter()}
    assert namespaces["dpiAwareness"] == namespaces["longPathAware"] == "http://schemas.microsoft.com/SMI/2016/WindowsSettings"
    assert namespaces["dpiAware"] == "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
    assert namespaces["supportedOS"] == "urn:schemas-microsoft-com:compatibility.v1"
    assert namespaces["requestedExecutionLevel"] == "urn:schemas-microsoft-com:asm.v3"
