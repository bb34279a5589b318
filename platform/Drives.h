// Which drives exist and of what kind.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>
#include <cstdint>

class Drives
{
public:
    enum Type { unknown = 0, noRootDir = 1, removable = 2, fixed = 3, remote = 4, cdrom = 5, ramdisk = 6 };

    virtual ~Drives() = default;
    virtual uint32_t getLogicalDrives() = 0;                  // bit 0 = A ... bit 25 = Z
    virtual int getDriveType (const juce::String& root) = 0;  // GetDriveTypeW

    static Drives& get();
    static void setForTesting (Drives* fake);
    using ScopedFake = Seam<Drives, class WindowsDrives>::ScopedFake;

    // "E:\" for index 4; the drive letter, a colon and a backslash.
    static juce::String rootForIndex (int index);

    // The roots of the removable drives in letter order, drive A left out even when
    // it is removable; the kind of every present drive is asked once.
    juce::StringArray removableRoots();
};

class WindowsDrives : public Drives
{
public:
    uint32_t getLogicalDrives() override;
    int getDriveType (const juce::String& root) override;
};
