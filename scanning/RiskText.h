// A definition's risk as a box shows it. The risk comes from definitions anyone can
// publish (an update server, a .cdef file): shown as stored, line breaks and a long
// text could draw lines that pass for the box's own ("file   : ...") and push the real
// path and digests out of view. Shown, it is one line of bounded length; the stored
// text stays as it is.
#pragma once

#include <juce_core/juce_core.h>

namespace RiskText
{
    // Characters of the risk shown at most; a longer risk is cut there and ends in "...".
    constexpr int maxShownCharacters = 64;

    // Control characters (line breaks, tabs, C1 controls) and the Unicode line and
    // paragraph separators become blanks, each run of blanks one blank, with none at
    // either end; then the length is bounded.
    juce::String asOneLine (const juce::String& risk);
}
