/*
 * Reads a whole folder through one open handle: first its identity, then its final path, then its
 * entries in blocks of up to 64 KB. Each part is filled in on its own, so a missing identity or
 * path does not stop the entries from being read. A folder that does not open gives a listing with
 * all three empty.
 */
#include "platform/FolderListing.h"
#include "platform/ExtendedPath.h"
#include "platform/FinalPath.h"
#include "platform/WideText.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

FolderListing listFolder (const juce::String& folderPath)
{
    FolderListing listing;
    // One handle gives the identity, the final location and the entries: under Wine
    // every open of a folder is a costly round trip, and a walk opens thousands.
    const UniqueHandle folder (CreateFileW (ExtendedPath::of (folderPath).toWideCharPointer(), FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (! folder)
        return listing;

    BY_HANDLE_FILE_INFORMATION info {};
    if (GetFileInformationByHandle (folder.get(), &info))
        listing.identity = FolderIdentity { info.dwVolumeSerialNumber,
                                            (uint64_t (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
    listing.finalPath = getFinalPathOfHandle (folder.get());

    // Per thread, so parallel walks do not overwrite each other's records, and off the stack
    // because of its size. The records hold 64-bit fields and need the alignment of 8.
    alignas (8) static thread_local unsigned char buffer[64 * 1024];
    auto infoClass = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx (folder.get(), infoClass, buffer, sizeof (buffer)))
    {
        // The restart class is for the first call; repeating it would read the same first block
        // for ever.
        infoClass = FileIdBothDirectoryInfo;
        for (auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*> (buffer);;
             record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*> (reinterpret_cast<const unsigned char*> (record) + record->NextEntryOffset))
        {
            // The length is in bytes and the name has no closing null: ".." comes as 4 bytes, so 2
            // units.
            const auto length = (int) (record->FileNameLength / sizeof (wchar_t));
            const wchar_t* name = record->FileName;
            const bool dots = (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
            if (! dots)
                listing.entries.push_back ({ stringFromUtf16Units (name, (size_t) length),
                                             (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 });
            // Zero marks the last record of this block, not of the folder; the outer loop then
            // asks for the next block.
            if (record->NextEntryOffset == 0)
                break;
        }
    }
    return listing;
}
