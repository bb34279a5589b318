// The program's main window: created hidden, closing only hides it. It listens for
// drive arrivals and for Windows ending the session.
#pragma once

#include "platform/NativeMessageHook.h"
#include "KestrixVersion.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class SysTrayComponent;

class MainWindow : public juce::DocumentWindow
{
public:
    MainWindow();
    ~MainWindow() override;

    // Raw messages of the native window; the first value is not used.
    void onW32MSG (uintptr_t unused, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void visibilityChanged() override;
    void closeButtonPressed() override;

private:
    NativeMessageHook messageHook;
    std::unique_ptr<SysTrayComponent> tray;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
