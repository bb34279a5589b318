// The main window's content: the bar of five navigation buttons on the left and,
// beside it, the content area with the panels.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <memory>

class MainGUIContainer;
class ScanFrontEnd;

class MainButonContainer : public juce::Component,
                           public juce::Button::Listener
{
public:
    explicit MainButonContainer (ScanFrontEnd& frontEnd);
    ~MainButonContainer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // The main window tells it when it is shown and hidden.
    MainGUIContainer& getMainGUIContainer() const noexcept { return *contentArea; }

private:
    // Scan, fix, settings, update, about: top to bottom.
    std::array<std::unique_ptr<juce::TextButton>, 5> buttons;
    std::unique_ptr<MainGUIContainer> contentArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainButonContainer)
};
