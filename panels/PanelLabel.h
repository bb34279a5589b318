// A line of text on a panel, styled alike on every panel: plain 15-pixel text,
// left-aligned and vertically centred, not editable, with black-on-transparent
// colours for its editor.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PanelLabel : public juce::Label
{
public:
    explicit PanelLabel (const juce::String& text);

    // As the look-and-feel draws a label, except that a line break ending the text
    // is not laid out as a second line: with it the whole text would be word-wrapped
    // and run into the line below.
    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLabel)
};
