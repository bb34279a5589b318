// A named window property on a component's native window, from attach until detach
// (or destruction), so other programs can tell that window from others of its title.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class WindowMark
{
public:
    WindowMark() = default;
    ~WindowMark();

    // The component must be on the desktop already, and stay there until detach.
    void attach (juce::Component& window, const char* name);
    void detach();

private:
    void* hwnd = nullptr;
    const char* markName = nullptr;

    JUCE_DECLARE_NON_COPYABLE (WindowMark)
};
