#include "scanui/ScanWindow.h"
#include "KestrixVersion.h"

#include <utility>
#include <windows.h>

namespace
{
    constexpr int refreshIntervalMs = 100;

    std::function<void()>& sessionEndHandler()
    {
        static std::function<void()> handler;
        return handler;
    }
}

void ScanWindow::setSessionEndHandler (std::function<void()> handler)
{
    sessionEndHandler() = std::move (handler);
}

ScanWindow::ScanWindow()
    : DocumentWindow (KX_WINDOW_TITLE, juce::Colours::snow, DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    setAlwaysOnTop (true);
    setSize (400, 150);

    // The light scheme's white track vanishes on snow while the bar is empty.
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xffdddddd));
    progressBar.setBounds (10, 70, 380, 20);
    Component::addAndMakeVisible (progressBar);
    infoLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    infoLabel.setBounds (10, 100, 380, 30);
    Component::addAndMakeVisible (infoLabel);

    // Everything that would recreate the native window is set above, so the hook
    // stays on the window an earlier version's installer finds by its title: the
    // first of them, often a scan window, gets that installer's WM_ENDSESSION.
    addToDesktop (getDesktopWindowStyleFlags());
    messageHook.attach (*this, [] (uint32_t message, uintptr_t, intptr_t)
                        {
                            if (message == WM_ENDSESSION && sessionEndHandler() != nullptr)
                                sessionEndHandler()();
                        });

    startTimer (refreshIntervalMs);
}

ScanWindow::~ScanWindow()
{
    stopTimer();
    messageHook.detach();
}

void ScanWindow::setInfoText (const juce::String& text)
{
    juce::String previous;
    {
        const juce::SpinLock::ScopedLockType sl (textLock);
        previous = std::exchange (publishedText, text);
        textChanged = true;
    }
    // previous is released here, outside the lock.
}

void ScanWindow::showPublishedState()
{
    progressValue = publishedProgress.load();

    juce::String text;
    bool changed = false;
    {
        const juce::SpinLock::ScopedLockType sl (textLock);
        std::swap (changed, textChanged);
        if (changed)
            text = publishedText;
    }
    if (changed)
        infoLabel.setText (text, juce::sendNotification);
}

void ScanWindow::closeButtonPressed()
{
    requestCancel();
}
