// The "Automated Fixer" window the policy repair shows for five seconds before it
// works: a busy bar, no buttons, and Escape does not close it. It deletes itself.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FixProgressWindow : public juce::AlertWindow,
                          private juce::Timer
{
public:
    // Create with new and run its modal loop; it hides and deletes itself when the
    // time is up, which ends the loop. The creator must not delete it.
    FixProgressWindow();
    ~FixProgressWindow() override;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;

    // Above the bar's range of 0 to 1, so it shows as a busy bar.
    double progress = 100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixProgressWindow)
};
