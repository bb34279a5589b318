#include "platform/FileReader.h"
#include "platform/ExtendedPath.h"
#include "platform/FinalPath.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <optional>

FileReader& FileReader::get() { return Seam<FileReader, WindowsFileReader>::get(); }
void FileReader::setForTesting (FileReader* fake) { Seam<FileReader, WindowsFileReader>::setForTesting (fake); }

namespace
{
    // JUCE's FileInputStream asks the file system for the size by path on every
    // getTotalLength(); a scan opens thousands of files, and under Wine each lookup
    // by path costs as much as the open itself. This one takes the size from the handle.
    class HandleInputStream final : public OpenedFile
    {
    public:
        HandleInputStream (UniqueHandle h, juce::int64 size) : handle (std::move (h)), length (size) {}

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return position >= length; }
        juce::int64 getPosition() override { return position; }

        int read (void* destination, int maxBytes) override
        {
            int total = 0;
            auto* out = static_cast<char*> (destination);
            while (total < maxBytes)
            {
                DWORD got = 0;
                if (! ReadFile (handle.get(), out + total, (DWORD) (maxBytes - total), &got, nullptr) || got == 0)
                    break;
                total += (int) got;
            }
            position += total;
            return total;
        }

        bool setPosition (juce::int64 newPosition) override
        {
            LARGE_INTEGER target;
            target.QuadPart = newPosition;
            if (! SetFilePointerEx (handle.get(), target, nullptr, FILE_BEGIN))
                return false;
            position = newPosition;
            return true;
        }

        // Asked only by those who need it: it is one more round trip under Wine.
        juce::String getFinalPath() override
        {
            if (! finalPath.has_value())
                finalPath = getFinalPathOfHandle (handle.get());
            return *finalPath;
        }

    private:
        UniqueHandle handle;
        const juce::int64 length;
        juce::int64 position = 0;
        std::optional<juce::String> finalPath;
    };
}

std::unique_ptr<OpenedFile> WindowsFileReader::open (const juce::String& fullPath)
{
    if (fullPath.isEmpty())
        return nullptr;

    // The sharing JUCE's own stream asks for, so a file open elsewhere is still read.
    UniqueHandle h (CreateFileW (ExtendedPath::of (fullPath).toWideCharPointer(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (! h)
        return nullptr;

    LARGE_INTEGER size;
    if (! GetFileSizeEx (h.get(), &size))
        return nullptr;
    return std::make_unique<HandleInputStream> (std::move (h), (juce::int64) size.QuadPart);
}
