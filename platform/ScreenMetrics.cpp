#include "platform/ScreenMetrics.h"

#include <windows.h>

ScreenMetrics& ScreenMetrics::get() { return Seam<ScreenMetrics, WindowsScreenMetrics>::get(); }
void ScreenMetrics::setForTesting (ScreenMetrics* fake) { Seam<ScreenMetrics, WindowsScreenMetrics>::setForTesting (fake); }

namespace
{
    // JUCE places windows in its own units: the screen's pixels divided by the display
    // scale. The program is DPI aware, so the system reports physical pixels, two per
    // unit at 200 %; taken as they are, scan windows would land off the screen.
    int inWindowUnits (int pixels)
    {
        HDC screen = GetDC (nullptr);
        const int dpi = screen != nullptr ? GetDeviceCaps (screen, LOGPIXELSX) : USER_DEFAULT_SCREEN_DPI;
        if (screen != nullptr)
            ReleaseDC (nullptr, screen);
        return dpi > 0 ? MulDiv (pixels, USER_DEFAULT_SCREEN_DPI, dpi) : pixels;
    }
}

int WindowsScreenMetrics::getScreenWidth() { return inWindowUnits (GetSystemMetrics (SM_CXSCREEN)); }
int WindowsScreenMetrics::getScreenHeight() { return inWindowUnits (GetSystemMetrics (SM_CYSCREEN)); }
