/*
 * Builds the navigation bar and the content area beside it, and turns a click on a button into the
 * matching show call on that area through one table.
 */
#include "panels/MainButonContainer.h"
#include "panels/MainGUIContainer.h"
#include "panels/PanelSize.h"

namespace
{
    const juce::Colour barColour (0xFFF5C305);

    struct NavigationButton
    {
        const char* name;
        const char* text;
        void (MainGUIContainer::*show)();
    };

    // The position in this table ties a button to its text and its panel, so it needs an entry for
    // each element of buttons, in the same order from top to bottom.
    const NavigationButton navigation[] = {
        { "scan button",     "Scan",     &MainGUIContainer::showScanPanel },
        { "fix button",      "Fix",      &MainGUIContainer::showFixPanel },
        { "settings button", "Settings", &MainGUIContainer::showSettingsPanel },
        { "update button",   "Update",   &MainGUIContainer::showUpdatePanel },
        { "about button",    "About",    &MainGUIContainer::showAboutPanel },
    };
}

MainButonContainer::MainButonContainer (ScanFrontEnd& frontEnd)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = buttons[i];
        button = std::make_unique<juce::TextButton> (navigation[i].name, juce::String());
        button->setButtonText (navigation[i].text);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->addListener (this);
        addAndMakeVisible (button.get());
    }
    // This calls resized, which uses every button, so it has to follow the loop.
    setSize (128, PanelSize::height);

    contentArea = std::make_unique<MainGUIContainer> (frontEnd);
    contentArea->setTopLeftPosition (128, -1);
    addAndMakeVisible (contentArea.get());
}

MainButonContainer::~MainButonContainer()
{
    for (auto& button : buttons)
        button.reset();
    contentArea.reset();
}

void MainButonContainer::paint (juce::Graphics& g)
{
    g.fillAll (barColour);
}

void MainButonContainer::resized()
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (3, 48 + 56 * (int) i, 123, 48);
}

void MainButonContainer::buttonClicked (juce::Button* button)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (button == buttons[i].get())
            (contentArea.get()->*navigation[i].show)();
}
