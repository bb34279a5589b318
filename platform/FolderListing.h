// One folder's entries and the folder's identity, from a single open of it.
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
    std::vector<FolderEntry> entries;         // all but "." and "..", hidden and system ones too
};

FolderListing listFolder (const juce::String& folderPath);
