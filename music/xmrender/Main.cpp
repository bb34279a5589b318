// xmrender MODULE OUT.raw SECONDS: writes the song's first SECONDS as the player
// renders them, 44,100 Hz 16-bit signed little-endian stereo.
#include "music/XmLoader.h"
#include "music/XmRender.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: xmrender MODULE OUT.raw SECONDS\n");
        return 2;
    }
    char* end = nullptr;
    const double seconds = std::strtod (argv[3], &end);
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
    const auto frames = (size_t) (seconds * 44100.0 + 0.5);
    const auto pcm = xm::renderXmSong (*song, frames);
    xm::deleteXmSong (song);

    std::vector<unsigned char> bytes (pcm.size() * 2);
    for (size_t i = 0; i < pcm.size(); ++i)
    {
        const auto v = (unsigned short) pcm[i];
        bytes[2 * i] = (unsigned char) (v & 0xFF);
        bytes[2 * i + 1] = (unsigned char) (v >> 8);
    }
    std::ofstream out (argv[2], std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data()), (std::streamsize) bytes.size());
    if (! out)
    {
        std::fprintf (stderr, "xmrender: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
