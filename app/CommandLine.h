// The command-line grammar: "-firsttime", or a switch, one blank and a quoted path.
#pragma once

#include <juce_core/juce_core.h>

struct CommandLine
{
    enum class Action { none, showWindow, scanFile, scanDirectory, scanDrive };

    Action action = Action::none;
    juce::String path;

    // Anything that does not match the grammar yields Action::none.
    static CommandLine parse (const juce::String& commandLine);
};
