// Which Windows the program runs on.
#pragma once

#include "platform/Seam.h"

class WindowsVersion
{
public:
    virtual ~WindowsVersion() = default;
    // GetVersionExW's major version: 5 for 2000 and XP, 6 and above for Vista and later.
    virtual int getMajorVersion() = 0;

    static WindowsVersion& get();
    static void setForTesting (WindowsVersion* fake);
    using ScopedFake = Seam<WindowsVersion, class RealWindowsVersion>::ScopedFake;
};

class RealWindowsVersion : public WindowsVersion
{
public:
    int getMajorVersion() override;
};
