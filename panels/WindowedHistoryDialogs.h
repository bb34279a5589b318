// The history window's questions as the program asks every question: JUCE alert
// boxes with "Yes" and "No", and the program's file chooser for the folder.
#pragma once

#include "panels/HistoryActions.h"

class WindowedHistoryDialogs : public HistoryActions::Dialogs
{
public:
    bool ask (Kind kind, const juce::String& title, const juce::String& message) override;
    void tell (Kind kind, const juce::String& title, const juce::String& message) override;
    juce::File chooseFolder (const juce::File& initial) override;
};
