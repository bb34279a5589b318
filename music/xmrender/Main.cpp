// xmrender MODULE OUT.raw SECONDS: writes the song's first SECONDS as the player
// renders them, 44,100 Hz 16-bit signed little-endian stereo.
#include "music/XmLoader.h"
#include "music/XmMixer.h"
#include "music/XmRender.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// Exit status 2 means bad arguments, 1 a file or module that could not be used, and 0 a render
// written in full. The song is rendered in blocks, each turned into bytes by writeBlock, and
// success is judged only after the last bytes have gone out.
int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: xmrender MODULE OUT.raw SECONDS\n");
        return 2;
    }
    char* end = nullptr;
    const double seconds = std::strtod (argv[3], &end);
    // The two tests of end refuse text with no number and text with a tail, such as "10s". The
    // negated comparison also refuses NaN, which a plain "seconds < 0" would let through.
    if (end == argv[3] || *end != 0 || ! (seconds >= 0) || seconds > 86400)
    {
        std::fprintf (stderr, "xmrender: SECONDS must be a number from 0 to 86400\n");
        return 2;
    }
    std::ifstream in (argv[1], std::ios::binary);
    if (! in)
    {
        std::fprintf (stderr, "xmrender: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<char> module ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    auto* song = xm::loadXmSongFromMemory (module.data(), module.size());
    if (song == nullptr)
    {
        std::fprintf (stderr, "xmrender: %s is not a module the player accepts\n", argv[1]);
        return 1;
    }
    // Half a frame is added so the cast rounds to the nearest one: 0.00002 s is 0.882 frames, plus
    // 0.5 is 1.382, so 1 frame. The longest render, 86400 s, is 3,810,240,000 frames, which still
    // fits a 32-bit size_t.
    const auto frames = (size_t) (seconds * 44100.0 + 0.5);
    std::ofstream out (argv[2], std::ios::binary);
    // Written in 256 KiB pieces as the blocks come, so even a day's render needs little
    // memory and few write calls.
    struct Writer
    {
        std::ofstream& out;
        std::vector<unsigned char> bytes;
        void flush()
        {
            out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
            bytes.clear();
        }
    } writer { out, {} };
    writer.bytes.reserve ((size_t) 1 << 18);
    const auto writeBlock = [] (const int16_t* samples, size_t n, void* context)
    {
        auto& to = *static_cast<Writer*> (context);
        // A frame takes four bytes, so the 262,144 reserved bytes hold 65,536 frames. Flushing
        // before a block that would not fit keeps the vector from growing past its reserve, unless
        // a single block is larger than that.
        if (to.bytes.size() + n * 4 > to.bytes.capacity())
            to.flush();
        const size_t at = to.bytes.size();
        to.bytes.resize (at + n * 4);
        unsigned char* bytes = to.bytes.data() + at;
        for (size_t i = 0; i < n * 2; ++i)
        {
            // Going through unsigned and writing the low byte first gives the same file on any
            // host: -2 becomes 0xFFFE and is written as FE FF.
            const auto v = (unsigned short) samples[i];
            bytes[2 * i] = (unsigned char) (v & 0xFF);
            bytes[2 * i + 1] = (unsigned char) (v >> 8);
        }
    };
    const bool rendered = out && xm::renderXmSongBlocks (*song, frames, writeBlock, &writer);
    xm::deleteXmSong (song);
    // The last part-filled piece is still in memory here. Flushing and closing before the test
    // below lets a late failure, such as a full disk, show in the stream's state.
    writer.flush();
    out.close();
    if (! rendered || ! out)
    {
        std::fprintf (stderr, "xmrender: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
