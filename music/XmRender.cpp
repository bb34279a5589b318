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
        setModuleMemory (nullptr, 0);
        return song;
    }

    std::vector<int16_t> renderXmSong (XmSong& song, size_t frames)
    {
        std::vector<int16_t> result;
        XmOutput output;
        if (! output.allocate())
            return result;
        result.resize (frames * 2);
        startSong (song);
        output.song = &song;
        size_t done = 0;
        while (done < frames)
        {
            const int block = output.fillIndex;
            output.fillBlock();
            const auto n = std::min<size_t> (blockLength, frames - done);
            std::memcpy (result.data() + done * 2, output.samples + (size_t) block * blockLength * 2, n * 4);
            done += n;
        }
        return result;
    }
}
