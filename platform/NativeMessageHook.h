// Hands the raw Windows messages of a component's native window to a callback on
// the message thread, by subclassing the window procedure. JUCE offers no such hook.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdint>
#include <functional>

class NativeMessageHook
{
public:
    // wParam and lParam are pointer-sized: a device broadcast's lParam is a pointer.
    using Handler = std::function<void (uint32_t message, uintptr_t wParam, intptr_t lParam)>;

    NativeMessageHook() = default;
    ~NativeMessageHook();

    // The component must be on the desktop already. Messages still reach JUCE afterwards.
    void attach (juce::Component& window, Handler handler);
    void detach();

private:
    static intptr_t __stdcall hookProc (void* hwnd, unsigned int message, uintptr_t wParam, intptr_t lParam);

    void* hwnd = nullptr;
    intptr_t previousProc = 0;
    Handler handler;

    JUCE_DECLARE_NON_COPYABLE (NativeMessageHook)
};
