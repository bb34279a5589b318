// IcoSweep, the icon cache flusher: a windowless program that, started with "-flush",
// switches the folder icon off and makes the shell rebuild its icon cache, then ends.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SyncApp : public juce::JUCEApplication
{
public:
    SyncApp() = default;

    const juce::String getApplicationName() override { return "Kestrix v2.5 Icon Cache Flusher"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return false; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
};
