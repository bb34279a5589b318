/*
 * Goes through Seam, so a test's fake can stand in for the object that asks Windows.
 */
#include "platform/WindowsVersion.h"

#include <windows.h>

WindowsVersion& WindowsVersion::get() { return Seam<WindowsVersion, RealWindowsVersion>::get(); }
void WindowsVersion::setForTesting (WindowsVersion* fake) { Seam<WindowsVersion, RealWindowsVersion>::setForTesting (fake); }

int RealWindowsVersion::getMajorVersion()
{
    OSVERSIONINFOW info {};
    // GetVersionExW refuses a structure whose size is not set.
    info.dwOSVersionInfoSize = sizeof (info);   // 276
    if (! GetVersionExW (&info))
        return 0;
    return static_cast<int> (info.dwMajorVersion);
}
