#include <gtest/gtest.h>
#include "platform/RepaintPump.h"
#include <juce_gui_basics/juce_gui_basics.h>

// Component tests build windows and run modal loops: JUCE's GUI side is up for the run.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    int result = 0;
    {
        RepaintPump repaints;   // as the program has, so windows really draw under Wine
        result = RUN_ALL_TESTS();
    }
    return result;
}
