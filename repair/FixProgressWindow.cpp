/*
 * The constructor starts a timer whose first tick hides the window and frees it, so the object
 * must live on the heap.
 */
#include "repair/FixProgressWindow.h"

FixProgressWindow::FixProgressWindow()
    : juce::AlertWindow ("Automated Fixer", "Fixing...", juce::MessageBoxIconType::NoIcon)
{
    addProgressBarComponent (progress);
    startTimer (5000);
    toFront (true);
    grabKeyboardFocus();
}

FixProgressWindow::~FixProgressWindow()
{
    stopTimer();
}

bool FixProgressWindow::keyPressed (const juce::KeyPress& key)
{
    // The base class would end the modal loop on Escape.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
        return false;
    return juce::AlertWindow::keyPressed (key);
}

void FixProgressWindow::timerCallback()
{
    stopTimer();
    setVisible (false);   // ends the creator's modal loop
    delete this;
}
