// The primary screen's size in pixels, as the scan windows are placed on it.
#pragma once

#include "platform/Seam.h"

class ScreenMetrics
{
public:
    virtual ~ScreenMetrics() = default;
    virtual int getScreenWidth() = 0;    // GetSystemMetrics (SM_CXSCREEN)
    virtual int getScreenHeight() = 0;   // GetSystemMetrics (SM_CYSCREEN)

    static ScreenMetrics& get();
    static void setForTesting (ScreenMetrics* fake);
    using ScopedFake = Seam<ScreenMetrics, class WindowsScreenMetrics>::ScopedFake;
};

class WindowsScreenMetrics : public ScreenMetrics
{
public:
    int getScreenWidth() override;
    int getScreenHeight() override;
};
