// The test of a file on disk, through a read-only mapping of all of it.
#include "GravlokSignature.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

bool GravlokSignature::isInfected (const std::wstring& path)
{
    // Exclusive access: a file that another program has open is left alone, and no one
    // can shorten the file under the mapping.
    const UniqueHandle file (CreateFileW (path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! file)
        return false;

    bool infected = false;
    // An empty file cannot be mapped; that ends the test here.
    if (const UniqueHandle mapping { CreateFileMappingW (file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr) })
    {
        if (const void* view = MapViewOfFile (mapping.get(), FILE_MAP_READ, 0, 0, 0))
        {
            LARGE_INTEGER size {};
            if (GetFileSizeEx (file.get(), &size) && size.QuadPart > 0)
            {
                const auto* data = static_cast<const unsigned char*> (view);
                const auto length64 = (std::uint64_t) size.QuadPart;
                infected = isExecutable (data, length64) && containsSignature (data, length64);
            }
            UnmapViewOfFile (view);
        }
    }
    return infected;
}
