/*
 * Adds amber buttons and a whitesmoke alert background to the inherited look.
 */
#include "GravlokLook.h"

GravlokLook::GravlokLook()
{
    const auto amberColour = juce::Colour (amber);
    setColour (juce::TextButton::buttonColourId, amberColour);
    setColour (juce::AlertWindow::backgroundColourId, juce::Colours::whitesmoke);
}
