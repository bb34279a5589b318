// Which folder a path really leads to, however it was reached (junctions and
// symbolic links included): the volume and the file index of the folder itself.
#pragma once

#include <cstdint>

struct FolderIdentity
{
    uint32_t volume = 0;
    uint64_t index = 0;

    bool operator< (const FolderIdentity& other) const noexcept
    {
        return volume != other.volume ? volume < other.volume : index < other.index;
    }
};
