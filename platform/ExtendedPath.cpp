/*
 * Adds the "\\?\" prefix that lifts Windows' usual path length limit, and takes it off again.
 * Windows does not normalise a prefixed path, so a path that would need it is returned unchanged.
 */
#include "platform/ExtendedPath.h"

namespace
{
    // Every part between backslashes is a name; a last empty part (a trailing
    // backslash, as in "E:\") is allowed.
    bool allPartsAreNames (const juce::String& rest)
    {
        juce::StringArray parts;
        parts.addTokens (rest, "\\", {});
        for (int i = 0; i < parts.size(); ++i)
        {
            const auto& part = parts[i];
            // "a\\b" has an empty part in the middle and is refused; "a\b\" has one at the end and
            // passes.
            if ((part.isEmpty() && i != parts.size() - 1) || part == "." || part == "..")
                return false;
        }
        return true;
    }
}

juce::String ExtendedPath::of (const juce::String& path)
{
    // Behind the prefix a forward slash no longer separates folders.
    if (path.containsChar ('/'))
        return path;

    const bool drivePath = path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0])
                           && path[0] < 128 && path[1] == ':' && path[2] == '\\';
    if (drivePath)
        return allPartsAreNames (path.substring (3)) ? "\\\\?\\" + path : path;

    // "\\server\share\...", but not "\\?\..." or "\\.\...".
    if (path.startsWith ("\\\\") && path.length() > 2 && path[2] != '?' && path[2] != '.')
    {
        // "\\server\share\f" becomes "\\?\UNC\server\share\f"; a server name alone stays as it is.
        const auto rest = path.substring (2);
        return rest.containsChar ('\\') && allPartsAreNames (rest) ? "\\\\?\\UNC\\" + rest : path;
    }
    return path;
}

juce::String ExtendedPath::withoutPrefix (const juce::String& path)
{
    // Tested first, since these paths also start with the shorter prefix below.
    if (path.startsWithIgnoreCase ("\\\\?\\UNC\\"))
        return "\\\\" + path.substring (8);
    if (path.startsWith ("\\\\?\\"))
        return path.substring (4);
    return path;
}
