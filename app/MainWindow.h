// The program's main window: created hidden, closing only hides it. It listens for
// drive arrivals and for Windows ending the session.
#pragma once

#include "platform/NativeMessageHook.h"
#include "platform/WindowMark.h"
#include "KestrixVersion.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class ConfigStore;
class ScanFrontEnd;
class ScanManager;
class SysTrayComponent;

class MainWindow : public juce::DocumentWindow
{
public:
    // A removable drive's arrival is scanned when automatic_scan is on; the panels'
    // tools tell the user through the front end; WM_ENDSESSION calls onSessionEnd;
    // the tray's "History and quarantine…" calls onShowHistory.
    MainWindow (ScanManager& scans, ConfigStore& settings, ScanFrontEnd& frontEnd,
                std::function<void()> onSessionEnd, std::function<void()> onShowHistory = nullptr);
    ~MainWindow() override;

    // Raw messages of the native window; the first value is not used.
    void onW32MSG (uintptr_t unused, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void visibilityChanged() override;
    void closeButtonPressed() override;

private:
    ScanManager& scans;
    ConfigStore& settings;
    const std::function<void()> onSessionEnd;
    NativeMessageHook messageHook;
    WindowMark mark;               // tells this window from the scan windows of its title
    std::unique_ptr<SysTrayComponent> tray;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
