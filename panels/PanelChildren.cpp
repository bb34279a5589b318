/*
 * Creates child components for a panel, shows them in it and hands their ownership to the caller.
 */
#include "panels/PanelChildren.h"

PanelChildren::PanelChildren (juce::Component& panelToFill, juce::Button::Listener& clickListener)
    : panel (panelToFill), listener (clickListener)
{
}

std::unique_ptr<PanelLabel> PanelChildren::label (const juce::String& text) const
{
    auto made = std::make_unique<PanelLabel> (text);
    // The panel does not own the child, so the caller must keep the returned pointer for as long
    // as it should show.
    panel.addAndMakeVisible (made.get());
    return made;
}

std::unique_ptr<juce::TextButton> PanelChildren::button (const juce::String& text) const
{
    auto made = std::make_unique<juce::TextButton> ("new button");
    made->setButtonText (text);
    made->addListener (&listener);
    panel.addAndMakeVisible (made.get());
    return made;
}
