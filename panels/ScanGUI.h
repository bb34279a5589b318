// The scan panel: three whole-computer scans (all drives, hard drives, removable
// drives), each with two lines of instructions and a button.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class PanelLabel;
class ScanManager;

class ScanGUI : public juce::Component,
                public juce::Button::Listener
{
public:
    ScanGUI();
    ~ScanGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    // In the order they are created, laid out and deleted.
    std::unique_ptr<PanelLabel> systemLabel;
    std::unique_ptr<PanelLabel> systemLabel2;
    std::unique_ptr<juce::TextButton> systemButton;
    std::unique_ptr<PanelLabel> hardDriveLabel;
    std::unique_ptr<PanelLabel> hardDriveLabel2;
    std::unique_ptr<juce::TextButton> hardDriveButton;
    std::unique_ptr<PanelLabel> removableLabel;
    std::unique_ptr<PanelLabel> removableLabel2;
    std::unique_ptr<juce::TextButton> removableButton;

    ScanManager* scans = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScanGUI)
};
