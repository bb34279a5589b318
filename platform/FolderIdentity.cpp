/*
 * Opens a folder just long enough to read its volume serial number and file index, which together
 * tell whether two paths lead to the same folder.
 */
#include "platform/FolderIdentity.h"

#include <windows.h>

std::optional<FolderIdentity> getFolderIdentity (const juce::String& path)
{
    // Opening a folder at all needs FILE_FLAG_BACKUP_SEMANTICS; links are followed.
    HANDLE h = CreateFileW (path.toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool ok = GetFileInformationByHandle (h, &info) != 0;
    // Closed before the result is looked at, so a failed query leaks no handle.
    CloseHandle (h);
    if (! ok)
        return std::nullopt;
    return FolderIdentity { info.dwVolumeSerialNumber,
                            (uint64_t (info.nFileIndexHigh) << 32) | info.nFileIndexLow };
}
