// The user's own definitions: adding a chosen virus file, backing the custom
// definitions up into a ".cdef" file and loading such a file. Each runs on the
// message thread with modal dialogs and reports in a message box.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

void addVirusFileDefinition();
void backupCustomDefinitions();
void loadCustomDefinitions();

namespace CustomDefinitionLimits
{
    // A virus file the add tool accepts has at least 1 and at most this many bytes.
    constexpr juce::int64 largestFile = 2999999;
}

namespace BackupTarget
{
    // The file the backup tool writes for a chosen name: the name with ".cdef"
    // appended, also when it ends in ".cdef" already.
    inline juce::File of (const juce::File& chosen) { return juce::File (chosen.getFullPathName() + ".cdef"); }
}
