// The about panel of the main window's content area (version, credits; the tune
// plays while it is in view); for now an empty, transparent page of the panel size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AboutGUI : public juce::Component
{
public:
    AboutGUI();
    ~AboutGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutGUI)
};
