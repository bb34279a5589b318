// The engine's boxes: the "Virus Found!" prompt and the error for a file that could
// not be removed. Both run on the engine's GUI thread (EngineUiThread).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GravlokPrompts
{
public:
    enum Answer { deleteAllAnswer = 1, deleteAnswer = 2, ignoreAnswer = 3, ignoreAllAnswer = 4 };

    static std::unique_ptr<juce::AlertWindow> createVirusPrompt (const juce::String& path);

    // Shows the prompt modally and returns the button's value.
    static int askVirusFound (const juce::String& path);
    static void showCannotRemove (const juce::String& path);
};
