/*
 * Reads the present drive letters as a bit mask and picks out the removable ones, through a Drives
 * object that tests can replace.
 */
#include "platform/Drives.h"

#include <windows.h>

Drives& Drives::get() { return Seam<Drives, WindowsDrives>::get(); }
void Drives::setForTesting (Drives* fake) { Seam<Drives, WindowsDrives>::setForTesting (fake); }

// The index is not checked: 0 to 25 give A to Z.
juce::String Drives::rootForIndex (int index)
{
    return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + index)) + ":\\";
}

uint32_t WindowsDrives::getLogicalDrives() { return static_cast<uint32_t> (GetLogicalDrives()); }

int WindowsDrives::getDriveType (const juce::String& root)
{
    return static_cast<int> (GetDriveTypeW (root.toWideCharPointer()));
}

juce::StringArray Drives::removableRoots()
{
    juce::StringArray roots;
    const auto present = getLogicalDrives();
    for (int index = 0; index < 26; ++index)
    {
        // A mask of 0x14 has bits 2 and 4 set, so C and E are looked at.
        if ((present & (1u << index)) == 0)
            continue;
        const auto root = rootForIndex (index);
        if (getDriveType (root) == removable && index != 0)
            roots.add (root);
    }
    return roots;
}
