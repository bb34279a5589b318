// Which folder a path really leads to, however it was reached (junctions and
// symbolic links included): the volume and the file index of the folder itself.
#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <optional>

struct FolderIdentity
{
    uint32_t volume = 0;
    uint64_t index = 0;

    bool operator< (const FolderIdentity& other) const noexcept
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};

// Empty when the folder cannot be opened.
std::optional<FolderIdentity> getFolderIdentity (const juce::String& path);
