/*
 * Loads a module from memory and renders it offline, one output block at a time. The vector
 * version runs on the block version, its sink appending each piece to the result.
 */
#include "music/XmRender.h"
#include "music/ModuleFile.h"
#include "music/XmLoader.h"
#include "music/XmMixer.h"

#include <algorithm>
#include <cstring>

namespace xm
{
    XmSong* loadXmSongFromMemory (const void* data, size_t size)
    {
        setModuleMemory (data, size);
        setModuleFileOps();
        auto* song = loadXmSong();
        // Leaves no pointer to the caller's buffer behind, whether or not the load succeeded.
        setModuleMemory (nullptr, 0);
        return song;
    }

    bool renderXmSongBlocks (XmSong& song, size_t frames, RenderSink sink, void* context)
    {
        XmOutput output;
        if (! output.allocate())
            return false;
        startSong (song);
        output.song = &song;
        size_t done = 0;
        while (done < frames)
        {
            // Read before fillBlock, which moves the index on and wraps it to 0 after the last
            // block.
            const int block = output.fillIndex;
            output.fillBlock();
            // The last block is rendered whole but handed on cut: 1000 frames give 884, then 116.
            const auto n = std::min<size_t> (blockLength, frames - done);
            sink (output.samples + (size_t) block * blockLength * 2, n, context);
            done += n;
        }
        return true;
    }

    std::vector<int16_t> renderXmSong (XmSong& song, size_t frames)
    {
        std::vector<int16_t> result (frames * 2);
        int16_t* next = result.data();
        const auto append = [] (const int16_t* samples, size_t n, void* context)
        {
            auto*& to = *static_cast<int16_t**> (context);
            // Four bytes a frame: two 16-bit samples.
            std::memcpy (to, samples, n * 4);
            to += n * 2;
        };
        if (! renderXmSongBlocks (song, frames, append, &next))
            result.clear();
        return result;
    }
}
