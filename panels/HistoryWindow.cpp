/*
 * Wraps the history panel in a desktop window that is hidden rather than destroyed on closing, and
 * lets its visibility switch the panel's following on and off.
 */
#include "panels/HistoryWindow.h"
#include "panels/HistoryPanel.h"

HistoryWindow::HistoryWindow (DetectionHistory& history, QuarantineStore& store, DefinitionDatabase& definitions)
    : DocumentWindow (title, juce::Colours::white, DocumentWindow::closeButton | DocumentWindow::minimiseButton, false),
      actions (store, history, definitions, dialogs)
{
    setUsingNativeTitleBar (false);
    panel = new HistoryPanel (history, actions, [this] { closeButtonPressed(); });
    setContentOwned (panel, true);
    setResizable (true, false);
    setResizeLimits (560, 320, 4000, 3000);
    centreWithSize (getWidth(), getHeight());
    addToDesktop (getDesktopWindowStyleFlags());
}

HistoryWindow::~HistoryWindow()
{
    // Hiding first stops the panel's timer through visibilityChanged. The panel is then deleted
    // while the actions it refers to still exist.
    setVisible (false);
    clearContentComponent();
}

void HistoryWindow::bringUp()
{
    panel->refresh();
    setVisible (true);
    toFront (true);
    panel->getTable().grabKeyboardFocus();
}

void HistoryWindow::closeButtonPressed()
{
    setVisible (false);
}

void HistoryWindow::visibilityChanged()
{
    DocumentWindow::visibilityChanged();
    if (panel != nullptr)
        panel->setFollowing (isVisible());
}
