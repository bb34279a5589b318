#include "repair/HiddenAttributeRepair.h"
#include "platform/Drives.h"
#include "platform/ProgramStarter.h"

#include <juce_gui_basics/juce_gui_basics.h>

juce::String HiddenAttributeRepair::attribProgram()
{
    const auto folder = ProgramStarter::systemFolder();
    return folder.isEmpty() ? juce::String() : folder + "\\attrib.exe";
}

juce::String HiddenAttributeRepair::parametersFor (const juce::String& root)
{
    return "-s -r -h " + root + "*.* /s /d";
}

void HiddenAttributeRepair::repairHiddenAttributes()
{
    auto& drives = Drives::get();
    const auto present = drives.getLogicalDrives();
    const auto program = attribProgram();
    int count = 0;
    // Drive A is left alone even when it is removable.
    for (int index = 0; index < 26; ++index)
    {
        if ((present & (1u << index)) == 0)
            continue;
        const auto root = Drives::rootForIndex (index);   // only a drive letter enters the command
        if (drives.getDriveType (root) != Drives::removable || index == 0)
            continue;
        ++count;
        if (program.isNotEmpty())
            ProgramStarter::get().start (program, parametersFor (root));
    }

    if (count == 0)
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Oops",
                                           "Cannot detect any removable drives!", "OK");
}
