// What a scan of a drive or folder may judge, turn into a definition or delete: only
// what really lies inside that drive or folder. Decided on the locations the system
// resolves (links, junctions and mapped folders followed), never on a path's text,
// so "E:\docs" leading to C:\ is outside a scan of E:\.
#pragma once

#include <juce_core/juce_core.h>

class ScanScope
{
public:
    // Resolves the root's final location now, with one open of it. A root that cannot
    // be opened contains nothing.
    explicit ScanScope (const juce::String& rootPath);

    // A root already resolved (a final path as the system reports it).
    static ScanScope ofFinalPath (const juce::String& finalRoot);

    // True when finalPath (as the system reported it for an open handle) is the root
    // or lies below it. Case is ignored; an empty path lies nowhere.
    bool contains (const juce::String& finalPath) const;

    // The resolved root without "\\?\" and without a trailing backslash; empty when the
    // root could not be resolved.
    const juce::String& getRoot() const noexcept { return root; }

    // "\\?\E:\dir\" -> "E:\dir", "\\?\UNC\server\share" -> "\\server\share".
    static juce::String normalise (const juce::String& path);

private:
    ScanScope() = default;
    juce::String root;
};
