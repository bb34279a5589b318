// The fix panel of the main window's content area (the two system repairs); for now an
// empty, transparent page of the panel size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FixGUI : public juce::Component
{
public:
    FixGUI();
    ~FixGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixGUI)
};
