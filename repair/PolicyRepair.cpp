#include "repair/PolicyRepair.h"
#include "repair/FixProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    using Hive = RegistryAccess::Hive;
    constexpr const char* systemPolicies = "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
}

const PolicyRepair::Item PolicyRepair::items[5] = {
    { Hive::currentUser, systemPolicies, "DisableTaskMgr", 0, ") Task Manager disabled!\n" },
    { Hive::currentUser, systemPolicies, "DisableRegistryTools", 0, ") Registry Editor disabled!\n" },
    { Hive::currentUser, "Software\\Policies\\Microsoft\\Windows\\System", "DisableCMD", 0, ") Command Console disabled!\n" },
    { Hive::currentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "NoFolderOptions", 0,
      ") Folder Options disabled!\n" },
    { Hive::localMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced\\Folder\\Hidden\\SHOWALL",
      "CheckedValue", 1, ") Hidden File Options disabled!\n" },
};

bool PolicyRepair::check (const Item& item)
{
    const RegistryAccess::Key key (item.hive, item.keyPath, "REG_DWORD", RegistryAccess::Access::query);
    if (! key.isOpen())
        return true;
    const auto value = key.readDword (item.valueName);
    return ! value.has_value() || *value == item.healthyValue;
}

bool PolicyRepair::repair (const Item& item)
{
    const RegistryAccess::Key key (item.hive, item.keyPath, "REG_DWORD", RegistryAccess::Access::write);
    if (! key.isOpen())
        return false;
    // A value that was not written is not repaired, whatever the open allowed.
    return key.writeDword (item.valueName, item.healthyValue);
}

PolicyRepair::Outcome PolicyRepair::checkAndRepairAll()
{
    Outcome outcome;
    for (const auto& item : items)
    {
        if (check (item))
            continue;
        if (! repair (item))
        {
            // Repairs made so far stay; the rest is not looked at.
            outcome.accessDenied = true;
            return outcome;
        }
        ++outcome.repairs;
        outcome.report << "  (" << outcome.repairs << item.reportText;
    }
    return outcome;
}

void PolicyRepair::repairPolicySettings()
{
    // Deletes itself when its time is up, which ends the loop. A loop that ends while
    // it is still up means the program is quitting (the session ends): the run is
    // dropped before any check, and the window goes with it.
    juce::Component::SafePointer<FixProgressWindow> fixer (new FixProgressWindow());
    fixer->runModalLoop();
    if (fixer != nullptr)
    {
        delete fixer.getComponent();
        return;
    }

    const auto outcome = checkAndRepairAll();
    if (outcome.accessDenied)
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", "Cannot access registry!", "OK");
    else if (outcome.repairs > 0)
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Success!",
                                           "Following error(s) has been repaired!\n\n" + outcome.report, "OK");
    else
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::InfoIcon, "Info", "No errors on your system!", "OK");
}
