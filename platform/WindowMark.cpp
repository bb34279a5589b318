#include "platform/WindowMark.h"

#include <windows.h>

WindowMark::~WindowMark()
{
    detach();
}

void WindowMark::attach (juce::Component& window, const char* name)
{
    detach();
    auto* handle = static_cast<HWND> (window.getWindowHandle());
    if (handle == nullptr || ! SetPropA (handle, name, reinterpret_cast<HANDLE> (1)))
        return;
    hwnd = handle;
    markName = name;
}

void WindowMark::detach()
{
    if (hwnd == nullptr)
        return;
    // Windows asks for every property to be removed before its window is destroyed.
    if (IsWindow (static_cast<HWND> (hwnd)))
        RemovePropA (static_cast<HWND> (hwnd), markName);
    hwnd = nullptr;
    markName = nullptr;
}
