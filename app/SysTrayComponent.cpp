/*
 * Puts a tray icon up and turns a click on it into one of three actions. The constructor draws the
 * icon and sets the program's title as its tooltip; a mouse press then builds a new menu, waits
 * for the choice and passes its number to actOnMenuResult. The window is held by reference, so it
 * must outlive this object.
 */
#include "app/SysTrayComponent.h"
#include "KestrixVersion.h"

SysTrayComponent::SysTrayComponent (juce::Component& window, std::function<void()> historyWindow)
    : mainWindow (window), showHistory (std::move (historyWindow)), iconImage (createIconImage())
{
    setIconImage (iconImage, iconImage);
    setIconTooltip (KX_WINDOW_TITLE);
}

SysTrayComponent::~SysTrayComponent() = default;

juce::Image SysTrayComponent::createIconImage()
{
    // Cleared on creation, so whatever the shield leaves uncovered stays transparent.
    juce::Image image (juce::Image::ARGB, 16, 16, true);
    juce::Graphics g (image);

    // A shield in the program's amber with a dark rim and a white check mark.
    juce::Path shield;
    shield.startNewSubPath (8.0f, 0.8f);
    shield.lineTo (14.6f, 3.0f);
    shield.quadraticTo (14.6f, 11.5f, 8.0f, 15.2f);
    shield.quadraticTo (1.4f, 11.5f, 1.4f, 3.0f);
    shield.closeSubPath();
    g.setColour (juce::Colour (0xFFF3C450));
    g.fillPath (shield);
    g.setColour (juce::Colour (0xFF5A3D00));
    g.strokePath (shield, juce::PathStrokeType (1.2f));

    juce::Path tick;
    tick.startNewSubPath (4.8f, 8.2f);
    tick.lineTo (7.2f, 10.6f);
    tick.lineTo (11.4f, 5.4f);
    g.setColour (juce::Colours::white);
    g.strokePath (tick, juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::PopupMenu SysTrayComponent::createMenu()
{
    juce::PopupMenu menu;
    menu.addItem (openItem, "Open Kestrix");
    menu.addItem (historyItem, juce::String::fromUTF8 ("History and quarantine\xe2\x80\xa6"));
    menu.addSeparator();
    menu.addItem (exitItem, "Exit");
    return menu;
}

void SysTrayComponent::mouseDown (const juce::MouseEvent&)
{
    // show() blocks until the menu closes and returns 0 when it is dismissed, which matches no
    // item.
    actOnMenuResult (createMenu().show());
}

void SysTrayComponent::actOnMenuResult (int result)
{
    if (result == openItem)
    {
        // Closing the window only hides it, so it must be made visible before it can be raised.
        mainWindow.setVisible (true);
        mainWindow.toFront (true);
    }
    else if (result == historyItem)
    {
        // An empty std::function would throw when called.
        if (showHistory != nullptr)
            showHistory();
    }
    else if (result == exitItem)
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    }
}
