#include "platform/FileOps.h"
#include "platform/ExtendedPath.h"
#include "platform/FinalPath.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

FileOps& FileOps::get() { return Seam<FileOps, WindowsFileOps>::get(); }
void FileOps::setForTesting (FileOps* fake) { Seam<FileOps, WindowsFileOps>::setForTesting (fake); }

namespace
{
    constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

    class WindowsFileForDeletion final : public FileForDeletion
    {
    public:
        explicit WindowsFileForDeletion (UniqueHandle h) : handle (std::move (h)) {}

        juce::String getFinalPath() override { return getFinalPathOfHandle (handle.get()); }

        bool getBasics (FileBasics& basics) override
        {
            FILE_BASIC_INFO basic {};
            FILE_STANDARD_INFO standard {};
            if (! GetFileInformationByHandleEx (handle.get(), FileBasicInfo, &basic, sizeof (basic))
                || ! GetFileInformationByHandleEx (handle.get(), FileStandardInfo, &standard, sizeof (standard)))
                return false;
            basics.size = (juce::int64) standard.EndOfFile.QuadPart;
            basics.created = (juce::int64) basic.CreationTime.QuadPart;
            basics.accessed = (juce::int64) basic.LastAccessTime.QuadPart;
            basics.modified = (juce::int64) basic.LastWriteTime.QuadPart;
            basics.attributes = (juce::uint32) basic.FileAttributes;
            return true;
        }

        juce::int64 read (void* buffer, size_t size) override
        {
            DWORD got = 0;
            const auto wanted = (DWORD) std::min<size_t> (size, 1u << 24);
            if (! ReadFile (handle.get(), buffer, wanted, &got, nullptr))
                return -1;
            return (juce::int64) got;
        }

        bool setNormalAttributes() override
        {
            FILE_BASIC_INFO basic {};   // zero times: left as they are
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            return SetFileInformationByHandle (handle.get(), FileBasicInfo, &basic, sizeof (basic)) != 0;
        }

        // Through the handle: a path could by now lead somewhere else. Under Wine this
        // removes what the handle reached, which for a link is its target, the file
        // whose final path was checked.
        bool deleteOnClose() override
        {
            FILE_DISPOSITION_INFO disposition {};
            disposition.DeleteFile = TRUE;
            return SetFileInformationByHandle (handle.get(), FileDispositionInfo, &disposition, sizeof (disposition)) != 0;
        }

    private:
        UniqueHandle handle;
    };
}

bool WindowsFileOps::setNormalAttributes (const juce::String& path)
{
    return SetFileAttributesW (ExtendedPath::of (path).toWideCharPointer(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool WindowsFileOps::deleteFile (const juce::String& path)
{
    return DeleteFileW (ExtendedPath::of (path).toWideCharPointer()) != 0;
}

PathFacts WindowsFileOps::describe (const juce::String& path)
{
    PathFacts facts;
    if (path.isEmpty())
        return facts;

    const UniqueHandle h (CreateFileW (ExtendedPath::of (path).toWideCharPointer(), FILE_READ_ATTRIBUTES, shareAll, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    FILE_STANDARD_INFO standard {};
    if (! h || ! GetFileInformationByHandleEx (h.get(), FileStandardInfo, &standard, sizeof (standard)))
        return facts;   // a device such as CON opens but has no such information

    facts.exists = true;
    facts.isFolder = standard.Directory != 0;
    facts.size = facts.isFolder ? 0 : (juce::int64) standard.EndOfFile.QuadPart;
    facts.finalPath = getFinalPathOfHandle (h.get());
    return facts;
}

std::unique_ptr<FileForDeletion> WindowsFileOps::openForDeletion (const juce::String& path)
{
    if (path.isEmpty())
        return nullptr;

    // No backup semantics: a folder does not open, so only a file can be deleted. Read
    // access too: the copy the quarantine keeps is read through this same handle.
    constexpr DWORD access = DELETE | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    UniqueHandle h (CreateFileW (ExtendedPath::of (path).toWideCharPointer(), access, shareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! h)
        return nullptr;
    return std::make_unique<WindowsFileForDeletion> (std::move (h));
}
