// Every file below a folder, hidden and system files included, depth first.
//
// A folder reached again through a junction or a symbolic link is not walked a second
// time, so links that loop back cannot trap a scan. Given a scope, a folder that
// really lies outside it (a link to another drive) is not walked at all. Every name is
// matched: a file without an extension is a file like any other.
#pragma once

#include "platform/FolderIdentity.h"
#include "platform/FolderListing.h"
#include "scanning/ScanScope.h"
#include <juce_core/juce_core.h>
#include <set>
#include <vector>

class FileWalk
{
public:
    // The scope, when given, must outlive the walk.
    explicit FileWalk (const juce::File& folder, const ScanScope* scope = nullptr);

    // Moves to the next file; false when there is none left (also when the folder
    // vanishes under the walk).
    bool next();

    const juce::File& getFile() const noexcept { return current; }
    // 0 to 1: how far through the tree the walk is, from the share of entries done
    // at each level.
    double getEstimatedProgress() const noexcept { return progress; }

private:
    struct Level
    {
        juce::String path;             // ends with a backslash
        std::vector<FolderEntry> entries;
        size_t nextEntry = 0;
        double from = 0.0, to = 1.0;   // the share of the whole walk this folder stands for
    };

    void enter (const juce::String& folderPath, double from, double to);

    const ScanScope* const scope;
    std::vector<Level> levels;
    std::set<FolderIdentity> visited;
    juce::File current;
    double progress = 0.0;
};
