// Hands JUCE's pending repaints to Windows at a steady rate.
//
// JUCE passes repaints on only when the display reports a vertical blank; where none
// is reported (Wine's DXGI has no WaitForVBlank) windows would keep their first
// picture. Dispatching them from a timer as well costs next to nothing on Windows.
// Under Wine the program also keeps JUCE from polling for the blank (see the .cpp).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RepaintPump : private juce::Timer
{
public:
    RepaintPump();
    ~RepaintPump() override;

    static bool isRunningUnderWine();

private:
    void timerCallback() override;
};
