// Makes the labels and buttons of a panel, each added visible as it is made: the order
// they are made in is part of the panel's layout.
#pragma once

#include "panels/PanelLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class PanelChildren
{
public:
    PanelChildren (juce::Component& panel, juce::Button::Listener& listener);

    std::unique_ptr<PanelLabel> label (const juce::String& text) const;
    // A button named "new button" whose clicks go to the panel's listener.
    std::unique_ptr<juce::TextButton> button (const juce::String& text) const;

private:
    juce::Component& panel;
    juce::Button::Listener& listener;
};
