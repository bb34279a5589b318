// The primary screen's size in the units windows are placed in (pixels at 100 %
// scaling), as the scan windows are placed on it.
#pragma once

#include "platform/Seam.h"

class ScreenMetrics
{
public:
    virtual ~ScreenMetrics() = default;
    virtual int getScreenWidth() = 0;    // GetSystemMetrics (SM_CXSCREEN) at 96 dpi
    virtual int getScreenHeight() = 0;   // GetSystemMetrics (SM_CYSCREEN) at 96 dpi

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
