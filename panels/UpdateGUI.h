// The update panel of the main window's content area: a line of explanation and a
// button for each definition-update tool.
#pragma once

#include "panels/PanelLabel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class ScanFrontEnd;

class UpdateGUI : public juce::Component,
                  public juce::Button::Listener
{
public:
    // The online update tells the user through the front end.
    explicit UpdateGUI (ScanFrontEnd& frontEnd);
    ~UpdateGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    struct Row
    {
        std::unique_ptr<PanelLabel> label;
        std::unique_ptr<juce::TextButton> button;
        juce::Rectangle<int> labelBounds, buttonBounds;
        std::function<void()> tool;
    };

    // Top to bottom: online, manual, custom, backup.
    Row rows[4];

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateGUI)
};
