// A scan's progress window: a progress bar and a line naming the current file.
// The scanner thread publishes its latest state and the window shows it on its own
// timer, so the walk never waits for the message thread to update the label.
#pragma once

#include "platform/NativeMessageHook.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>

class ScanWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    ScanWindow();                 // message thread
    ~ScanWindow() override;       // message thread

    // Any thread: the newest text and progress win; 0..1 is a fraction, anything
    // else shows the busy animation.
    void setInfoText (const juce::String& text);
    void setProgress (double value) noexcept { publishedProgress = value; }
    bool isCancelRequested() const noexcept { return cancelRequested; }
    void requestCancel() noexcept { cancelRequested = true; }

    void closeButtonPressed() override;   // only asks the scan to stop

    // What WM_ENDSESSION sent to a scan window does (installers of earlier versions
    // send it to the first window of the main window's title, often a scan window).
    // Installed by the application at start, message thread only; none by default.
    static void setSessionEndHandler (std::function<void()> handler);

    int slotIndex = -1;            // set by the ScanWindowManager, -1 when cascaded
    juce::Label& getInfoLabel() noexcept { return infoLabel; }   // for tests
    void showPublishedState();      // message thread; also called by the timer

private:
    void timerCallback() override { showPublishedState(); }

    double progressValue = 0.0;    // what the bar shows; message thread only
    std::atomic<double> publishedProgress { 0.0 };
    std::atomic<bool> cancelRequested { false };
    juce::SpinLock textLock;
    juce::String publishedText;
    bool textChanged = false;      // guarded by textLock

    juce::Label infoLabel { "infoLabel", "PleaseWait..." };
    juce::ProgressBar progressBar { progressValue };
    NativeMessageHook messageHook;

    JUCE_DECLARE_NON_COPYABLE (ScanWindow)
};
