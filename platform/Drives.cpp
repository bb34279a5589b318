#include "platform/Drives.h"

#include <windows.h>

Drives& Drives::get() { return Seam<Drives, WindowsDrives>::get(); }
void Drives::setForTesting (Drives* fake) { Seam<Drives, WindowsDrives>::setForTesting (fake); }

juce::String Drives::rootForIndex (int index)
{
    return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + index)) + ":\\";
}

uint32_t WindowsDrives::getLogicalDrives() { return static_cast<uint32_t> (GetLogicalDrives()); }

int WindowsDrives::getDriveType (const juce::String& root)
{
    return static_cast<int> (GetDriveTypeW (root.toWideCharPointer()));
}
