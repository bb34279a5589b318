// Whether a definitions file holds definitions the user added, read as the program
// reads it: any well-formed form the program loads (either quote, blanks around "=",
// UTF-8 or UTF-16) counts, not only the text the program writes.
#pragma once

#include <juce_core/juce_core.h>

namespace CustomDefinitionsCheck
{
    enum class Holds { none, some, unknown };

    // `unknown` for a file that exists but does not parse: it may hold anything.
    Holds check (const juce::File& definitionsFile);
}
