// The update panel of the main window's content area (the definition-update tools); for now an
// empty, transparent page of the panel size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class UpdateGUI : public juce::Component
{
public:
    UpdateGUI();
    ~UpdateGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateGUI)
};
