// The fix panel: the policy registry repair and the hidden-attribute repair of the
// removable drives, each with its instructions and a button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class PanelLabel;
class ScanFrontEnd;

class FixGUI : public juce::Component,
               public juce::Button::Listener
{
public:
    // The repairs tell the user through the front end.
    explicit FixGUI (ScanFrontEnd& frontEnd);
    ~FixGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    ScanFrontEnd& frontEnd;
    // Top to bottom on the panel; created in the order registry label, registry
    // button, attributes label, attributes button, second registry label.
    std::unique_ptr<PanelLabel> registryLabel;
    std::unique_ptr<PanelLabel> registryLabel2;
    std::unique_ptr<juce::TextButton> registryButton;
    std::unique_ptr<PanelLabel> attributesLabel;
    std::unique_ptr<juce::TextButton> attributesButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixGUI)
};
