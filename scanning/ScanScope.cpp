/*
 * Reduces root and path to one spelling, then compares them as text; an empty root matches
 * nothing.
 */
#include "scanning/ScanScope.h"
#include "platform/FileOps.h"

ScanScope::ScanScope (const juce::String& rootPath)
{
    const auto facts = FileOps::get().describe (rootPath);
    if (facts.exists && facts.isFolder)
        root = normalise (facts.finalPath);
}

ScanScope ScanScope::ofFinalPath (const juce::String& finalRoot)
{
    ScanScope scope;
    scope.root = normalise (finalRoot);
    return scope;
}

juce::String ScanScope::normalise (const juce::String& path)
{
    auto result = path;
    // The UNC form is tested first, because the shorter prefix below would match it too and leave
    // "UNC\server\share".
    if (result.startsWithIgnoreCase ("\\\\?\\UNC\\"))
        result = "\\\\" + result.substring (8);
    else if (result.startsWith ("\\\\?\\") || result.startsWith ("\\??\\"))
        result = result.substring (4);

    // Lets contains() expect the separator right behind the root: "E:\" becomes "E:", and
    // "E:\docs" has its backslash at index 2.
    while (result.endsWithChar ('\\'))
        result = result.dropLastCharacters (1);
    return result;
}

bool ScanScope::contains (const juce::String& finalPath) const
{
    if (root.isEmpty())
        return false;

    const auto path = normalise (finalPath);
    if (path.isEmpty())
        return false;
    // On a component boundary: C:\victim does not contain C:\victimdir.
    return path.equalsIgnoreCase (root)
        || (path.startsWithIgnoreCase (root) && path[root.length()] == '\\');
}
