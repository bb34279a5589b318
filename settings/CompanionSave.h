// Rewriting a data file in place, for a file the installer has made writable for its
// users inside a folder they cannot create files in: there the usual temporary file
// beside the target cannot exist, and replacing the file would also drop the rights
// given to it. The installer creates "<name>.saving" next to the file with the same
// rights; a save writes the whole text there first, then over the file itself, then
// empties the companion again. Each of the two is truncated before it is written, so
// a text that parses is a whole one: after an interruption at most one of the two is
// cut short, and recover() puts the whole one back at the next start.
#pragma once

#include <juce_core/juce_core.h>

namespace CompanionSave
{
    juce::File companionOf (const juce::File& file);
    // The file is saved in place: its companion exists.
    bool isSetUpFor (const juce::File& file);

    // The whole text into the companion, then over the file. False when the file
    // may not hold it; it then still parses as the old text, or the companion holds
    // the new one whole for recover().
    bool write (const void* data, size_t size, const juce::File& file);

    // At start, before the file is read: when the file does not parse and the
    // companion holds a whole document, the companion's text is written over the
    // file. True when it was.
    bool recover (const juce::File& file);
}
