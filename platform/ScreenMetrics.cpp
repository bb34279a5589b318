#include "platform/ScreenMetrics.h"

#include <windows.h>

ScreenMetrics& ScreenMetrics::get() { return Seam<ScreenMetrics, WindowsScreenMetrics>::get(); }
void ScreenMetrics::setForTesting (ScreenMetrics* fake) { Seam<ScreenMetrics, WindowsScreenMetrics>::setForTesting (fake); }

int WindowsScreenMetrics::getScreenWidth() { return GetSystemMetrics (SM_CXSCREEN); }
int WindowsScreenMetrics::getScreenHeight() { return GetSystemMetrics (SM_CYSCREEN); }
