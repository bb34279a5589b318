// Hands JUCE's pending repaints to Windows at a steady rate.
//
// JUCE passes repaints on only when the display reports a vertical blank; where none
// is reported (Wine's DXGI has no WaitForVBlank) windows would keep their first
// picture. Dispatching them from a timer as well costs next to nothing on Windows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class RepaintPump : private juce::Timer
{
public:
    RepaintPump() { startTimerHz (60); }
    ~RepaintPump() override { stopTimer(); }

private:
    void timerCallback() override
    {
        for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
            if (auto* peer = juce::ComponentPeer::getPeer (i))
                peer->performAnyPendingRepaintsNow();
    }
};
