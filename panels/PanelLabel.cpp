/*
 * Draws a label in the look-and-feel's font and border, dimmed while the label is disabled, with a
 * one-pixel outline around its full bounds.
 */
#include "panels/PanelLabel.h"

PanelLabel::PanelLabel (const juce::String& text)
    : juce::Label ("new label", text)
{
    setFont (juce::Font (15.0f, juce::Font::plain));
    setJustificationType (juce::Justification::centredLeft);
    setEditable (false, false, false);
    setColour (juce::TextEditor::textColourId, juce::Colours::black);
    setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void PanelLabel::paint (juce::Graphics& g)
{
    auto& laf = getLookAndFeel();
    g.fillAll (findColour (backgroundColourId));

    const auto alpha = isEnabled() ? 1.0f : 0.5f;
    const auto labelFont = laf.getLabelFont (*this);
    g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
    g.setFont (labelFont);
    const auto textArea = laf.getLabelBorderSize (*this).subtractedFrom (getLocalBounds());
    // The line limit is how many whole lines fit: an area 22 high with a 15-high font gives 22 /
    // 15 = 1. An area lower than the font gives 0, which jmax raises to 1.
    g.drawFittedText (getText().trimCharactersAtEnd ("\r\n"), textArea, getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / labelFont.getHeight())),
                      getMinimumHorizontalScale());

    g.setColour (findColour (outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (getLocalBounds());
}
