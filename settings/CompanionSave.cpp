#include "settings/CompanionSave.h"
#include "settings/XmlFile.h"
#include "settings/XmlGrammar.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

namespace
{
    // Writers of the same file, from other sessions' copies too, take turns: a file
    // open for writing is opened by no second writer.
    UniqueHandle openForRewrite (const juce::File& file)
    {
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            if (attempt > 0)
                Sleep (100);
            UniqueHandle handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            if (handle || GetLastError() != ERROR_SHARING_VIOLATION)
                return handle;
        }
        return {};
    }

    // Emptied and on the disk before the new text goes in, so the file holds either
    // nothing, a beginning of the text (which does not parse), or all of it.
    bool rewrite (HANDLE handle, const void* data, size_t size)
    {
        if (SetFilePointer (handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER
            || ! SetEndOfFile (handle) || ! FlushFileBuffers (handle))
            return false;

        auto* next = static_cast<const char*> (data);
        for (auto left = size; left > 0;)
        {
            const auto chunk = (DWORD) juce::jmin (left, (size_t) (1 << 24));
            DWORD written = 0;
            if (! WriteFile (handle, next, chunk, &written, nullptr) || written == 0)
                return false;
            next += written;
            left -= written;
        }
        return FlushFileBuffers (handle) != FALSE;
    }

    bool empty (HANDLE handle)
    {
        return SetFilePointer (handle, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER
            && SetEndOfFile (handle) && FlushFileBuffers (handle);
    }

    bool parses (const juce::File& file, juce::MemoryBlock& bytes, juce::String& converted)
    {
        const auto* text = XmlFile::loadText (file, bytes, converted);
        return text != nullptr && XmlGrammar::read (juce::CharPointer_UTF8 (text), nullptr) == XmlGrammar::Outcome::parsed;
    }
}

juce::File CompanionSave::companionOf (const juce::File& file)
{
    return juce::File (file.getFullPathName() + ".saving");
}

bool CompanionSave::isSetUpFor (const juce::File& file)
{
    return file != juce::File() && companionOf (file).existsAsFile();
}

bool CompanionSave::write (const void* data, size_t size, const juce::File& file)
{
    // The companion is held open throughout: a second writer waits for the first.
    const auto companion = openForRewrite (companionOf (file));
    if (! companion || ! rewrite (companion.get(), data, size))
        return false;   // the file itself is untouched

    const auto target = openForRewrite (file);
    if (! target || ! rewrite (target.get(), data, size))
        return false;   // the companion holds the text whole for recover()

    empty (companion.get());   // left whole, it is only ever read when the file does not parse
    return true;
}

bool CompanionSave::recover (const juce::File& file)
{
    const auto companionFile = companionOf (file);
    if (! file.existsAsFile() || companionFile.getSize() == 0)
        return false;

    juce::MemoryBlock fileBytes, companionBytes;
    juce::String fileConverted, companionConverted;
    if (parses (file, fileBytes, fileConverted) || ! parses (companionFile, companionBytes, companionConverted))
        return false;

    // The companion's bytes as they are on disk, not the text made of them for parsing.
    juce::MemoryBlock whole;
    if (! companionFile.loadFileAsData (whole))
        return false;
    const auto target = openForRewrite (file);
    if (! target || ! rewrite (target.get(), whole.getData(), whole.getSize()))
        return false;

    if (const auto companion = openForRewrite (companionFile))
        empty (companion.get());
    return true;
}
