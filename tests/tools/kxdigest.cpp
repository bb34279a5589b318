// kxdigest [--one-read] [--portable] PATH...
// Prints "<sha1> <md5>" per path, one line each, as the program computes them:
// getFileSha1 and getFileMd5, or getFileDigests with --one-read. --portable runs
// SHA-1 without the processor's SHA extensions.
#include "scanning/FileDigest.h"
#include "scanning/Sha1.h"

#include <cstdio>
#include <cwchar>

int wmain (int argc, wchar_t** argv)
{
    bool oneRead = false;
    int first = 1;

    for (; first < argc && std::wcsncmp (argv[first], L"--", 2) == 0; ++first)
    {
        if (std::wcscmp (argv[first], L"--one-read") == 0)
            oneRead = true;
        else if (std::wcscmp (argv[first], L"--portable") == 0)
            Sha1::setDefaultImplementation (Sha1::Implementation::portable);
        else
        {
            std::fprintf (stderr, "unknown option\n");
            return 2;
        }
    }

    if (first >= argc)
    {
        std::fprintf (stderr, "usage: kxdigest [--one-read] [--portable] PATH...\n");
        return 2;
    }

    for (int i = first; i < argc; ++i)
    {
        const juce::String path (argv[i]);
        juce::String sha1, md5;

        if (oneRead)
        {
            const auto digests = getFileDigests (path);
            sha1 = digests.sha1;
            md5 = digests.md5;
        }
        else
        {
            sha1 = getFileSha1 (path);
            md5 = getFileMd5 (path);
        }

        std::printf ("%s %s\n", sha1.toRawUTF8(), md5.toRawUTF8());
    }

    std::fflush (stdout);
    return 0;
}
