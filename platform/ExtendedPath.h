// Full paths in the "\\?\" form, in which the system takes every name as it stands.
//
// Without the prefix Windows reads a name as a device when its stem is a reserved
// device name (CON.txt, aux.exe, nul, LPT9.txt, COM1.tar.gz) and drops dots and blanks
// at the end of a name ("dots...", "trail space "): such files, which a stick can carry
// and NTFS keeps, can be listed but not opened or deleted by their plain path. The
// file calls of a scan go through this form; boxes show the plain path, as the user
// reads it.
#pragma once

#include <juce_core/juce_core.h>

namespace ExtendedPath
{
    // "E:\dir\CON.txt" -> "\\?\E:\dir\CON.txt", "\\server\share\x" -> "\\?\UNC\server\share\x".
    // Only a full path whose every part is a name is changed: one that is relative,
    // already prefixed (or a device path such as "\\.\C:"), has "." or ".." or empty
    // parts, or forward slashes, is left for the system to read as it always does.
    juce::String of (const juce::String& path);

    // The plain path a user reads: "\\?\E:\x" -> "E:\x", "\\?\UNC\server\share" ->
    // "\\server\share"; any other path as it is.
    juce::String withoutPrefix (const juce::String& path);
}
