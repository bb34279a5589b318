/*
 * Creates a file only where none exists and keeps it provisional until finish has set times and
 * attributes. WindowsNewFiles::create opens it and sorts failures into results; the WindowsNewFile
 * it returns owns the handle and deletes the file on destruction unless finished is set. Whether
 * the handle is still open tells the destructor which way to delete.
 */
#include "platform/NewFiles.h"
#include "platform/ExtendedPath.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

NewFiles& NewFiles::get() { return Seam<NewFiles, WindowsNewFiles>::get(); }

namespace
{
    FILETIME fileTimeOf (juce::int64 value)
    {
        // Splits the 64-bit value into halves: 0x0000000500000002 gives high 5 and low 2.
        FILETIME t;
        t.dwLowDateTime = (DWORD) (value & 0xffffffff);
        t.dwHighDateTime = (DWORD) ((juce::uint64) value >> 32);
        return t;
    }

    class WindowsNewFile final : public NewFile
    {
    public:
        WindowsNewFile (UniqueHandle h, juce::String fullPath) : handle (std::move (h)), path (std::move (fullPath)) {}

        ~WindowsNewFile() override
        {
            if (finished)
                return;
            if (handle)
            {
                // Marks the file through its own handle, so it goes when the handle closes and no
                // other file that took the path can be hit. This needs the DELETE access asked for
                // in create.
                FILE_DISPOSITION_INFO disposition {};
                disposition.DeleteFile = TRUE;
                SetFileInformationByHandle (handle.get(), FileDispositionInfo, &disposition, sizeof (disposition));
                handle.reset();
            }
            else
            {
                // Closed already: only the attributes failed; those may block the removal.
                SetFileAttributesW (path.toWideCharPointer(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW (path.toWideCharPointer());
            }
        }

        bool write (const void* bytes, size_t size) override
        {
            auto* data = static_cast<const char*> (bytes);
            for (size_t done = 0; done < size;)
            {
                DWORD written = 0;
                // WriteFile counts in 32 bits, so large data goes in parts of at most 16 MiB: 40
                // MiB takes 16, 16 and 8. A short write just continues from where it stopped.
                const auto part = (DWORD) std::min<size_t> (size - done, 1u << 24);
                // Zero bytes written counts as failure, or the loop would never end.
                if (! handle || ! WriteFile (handle.get(), data + done, part, &written, nullptr) || written == 0)
                    return false;
                done += written;
            }
            return true;
        }

        bool finish (juce::int64 created, juce::int64 accessed, juce::int64 modified, juce::uint32 attributes) override
        {
            if (! handle)
                return false;
            const auto c = fileTimeOf (created), a = fileTimeOf (accessed), m = fileTimeOf (modified);
            // A time of 0 is passed as null, which leaves that time as it is. On failure the
            // handle stays open, and the destructor deletes through it.
            if (! SetFileTime (handle.get(), created != 0 ? &c : nullptr, accessed != 0 ? &a : nullptr,
                               modified != 0 ? &m : nullptr))
                return false;
            // release empties the handle first, so it is not closed twice; from here on write and
            // finish return false.
            if (! CloseHandle (handle.release()))
                return false;
            const DWORD wanted = attributes != 0 ? (DWORD) attributes : FILE_ATTRIBUTE_NORMAL;
            // Only this last step makes the file permanent.
            finished = SetFileAttributesW (path.toWideCharPointer(), wanted) != 0;
            return finished;
        }

    private:
        UniqueHandle handle;
        const juce::String path;   // the "\\?\" form
        bool finished = false;
    };
}

std::unique_ptr<NewFile> WindowsNewFiles::create (const juce::String& path, Result& result)
{
    result = Result::failed;
    if (path.isEmpty())
        return nullptr;

    const auto extended = ExtendedPath::of (path);
    // Share mode 0 keeps others from opening the file while it is written. CREATE_NEW checks and
    // creates in one step, so nothing can slip in between.
    UniqueHandle h (CreateFileW (extended.toWideCharPointer(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (! h)
    {
        switch (GetLastError())
        {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
            case ERROR_ACCESS_DENIED:   // a folder of that name answers so
                // Access denied is ambiguous, so the path is looked at: something there means
                // exists, otherwise the folder refused the file and the result is failed.
                if (GetFileAttributesW (extended.toWideCharPointer()) != INVALID_FILE_ATTRIBUTES)
                {
                    result = Result::exists;
                    break;
                }
                result = Result::failed;
                break;
            case ERROR_PATH_NOT_FOUND:
            case ERROR_FILE_NOT_FOUND:
            case ERROR_INVALID_DRIVE:
            case ERROR_NOT_READY:
            case ERROR_BAD_NETPATH:
            case ERROR_BAD_NET_NAME:
            case ERROR_DEV_NOT_EXIST:
                result = Result::folderMissing;
                break;
            default:
                result = Result::failed;
                break;
        }
        return nullptr;
    }

    result = Result::created;
    return std::make_unique<WindowsNewFile> (std::move (h), extended);
}
