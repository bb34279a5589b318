// The repair of the five policy values that switch off Task Manager, the Registry
// Editor, the command console, Folder Options and the showing of hidden files.
#pragma once

#include "settings/RegistryAccess.h"
#include <juce_core/juce_core.h>
#include <cstdint>

class PolicyRepair
{
public:
    struct Item
    {
        RegistryAccess::Hive hive;
        const char* keyPath;
        const char* valueName;
        uint32_t healthyValue;   // also what a repair writes
        const char* reportText;
    };

    // Examined, repaired and numbered in this order.
    static const Item items[5];

    // The "Automated Fixer" window for five seconds, then the checks and repairs,
    // then one message: the numbered report, "No errors on your system!", or
    // "Cannot access registry!" when a key cannot be opened for writing.
    static void repairPolicySettings();

    // True when healthy: the key cannot be opened for reading, the value is absent
    // or unreadable, or it holds the healthy number.
    static bool check (const Item& item);
    // False when the key cannot be opened for writing or the value is not written.
    static bool repair (const Item& item);

    struct Outcome
    {
        bool accessDenied = false;   // a repair could not open its key; the run ended there
        int repairs = 0;
        juce::String report;         // "  (1) Task Manager disabled!\n" ...
    };
    // Every check and repair of a run, without the window and the messages.
    static Outcome checkAndRepairAll();
};
