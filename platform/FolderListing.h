// One folder's entries, its identity and its final location, from a single open of it.
#pragma once

#include "platform/FolderIdentity.h"
#include <juce_core/juce_core.h>
#include <optional>
#include <vector>

struct FolderEntry
{
    juce::String name;
    bool isFolder = false;
};

struct FolderListing
{
    std::optional<FolderIdentity> identity;   // empty when the folder could not be opened
    juce::String finalPath;                   // where the folder really lies, links followed; empty when unknown
    std::vector<FolderEntry> entries;         // all but "." and "..", hidden and system ones too
};

FolderListing listFolder (const juce::String& folderPath);
