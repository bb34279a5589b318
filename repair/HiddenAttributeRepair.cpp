/*
 * Lists the removable drives, then launches attrib once per root without waiting for it; the front
 * end is used only when no drive is found.
 */
#include "repair/HiddenAttributeRepair.h"
#include "platform/Drives.h"
#include "platform/ProgramStarter.h"
#include "scanning/ScanFrontEnd.h"

juce::String HiddenAttributeRepair::attribProgram()
{
    const auto folder = ProgramStarter::systemFolder();
    return folder.isEmpty() ? juce::String() : folder + "\\attrib.exe";
}

juce::String HiddenAttributeRepair::parametersFor (const juce::String& root)
{
    // Attrib refuses to clear -h alone on a system file, so -s goes with it; root must already end
    // in a backslash.
    return "-s -r -h " + root + "*.* /s /d";
}

void HiddenAttributeRepair::repairHiddenAttributes (ScanFrontEnd& frontEnd)
{
    // Only a drive letter enters the command; drive A is left alone.
    const auto roots = Drives::get().removableRoots();
    const auto program = attribProgram();
    if (program.isNotEmpty())
        for (const auto& root : roots)
            ProgramStarter::get().start (program, parametersFor (root));

    if (roots.isEmpty())
        frontEnd.showBox ({ ScanFrontEnd::BoxIcon::info, "Oops", "Cannot detect any removable drives!", "OK" });
}
