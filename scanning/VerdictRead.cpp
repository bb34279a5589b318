#include "scanning/VerdictRead.h"
#include "scanning/Sha1.h"
#include "platform/FileOps.h"
#include "platform/FileReader.h"

#include <juce_cryptography/juce_cryptography.h>
#include <algorithm>

namespace
{
    // Small enough that a cancelled scan stops reading at once, large enough that the
    // extra calls cost nothing.
    constexpr size_t readPiece = 1 << 20;

    const juce::String unreadableSha1 ("NULL");
}

juce::String DigestedFile::md5() const
{
    jassert (isReadable());
    return juce::MD5 (contents, contentsSize).toHexString().toUpperCase();
}

juce::String DigestedFile::getFinalPath()
{
    if (! finalPath.has_value())
        finalPath = opened != nullptr ? opened->getFinalPath() : juce::String();
    return *finalPath;
}

std::optional<DigestedFile> readForVerdict (const juce::String& path, juce::int64 firstUndigestedSize,
                                            ContentsStore& store)
{
    DigestedFile file;
    auto& in = file.opened;   // kept open: the verdict may ask it where the file lies
    in = FileReader::get().open (path);

    if (in == nullptr)
    {
        // Asked by path only when the open failed: missing, or there but unreadable.
        // That one open for attributes also tells where the file lies.
        const auto facts = FileOps::get().describe (path);
        if (! facts.exists || facts.isFolder || facts.size <= 0)
            return file;
        file.size = facts.size;
        file.finalPath = facts.finalPath;
        if (file.size >= firstUndigestedSize)
        {
            file.outcome = DigestedFile::Outcome::tooLarge;
            return file;
        }
        file.outcome = DigestedFile::Outcome::digested;
        file.sha1 = unreadableSha1;
        return file;
    }

    file.size = in->getTotalLength();
    if (file.size <= 0)
    {
        file.close();   // never acted on
        return file;
    }
    if (file.size >= firstUndigestedSize)
    {
        file.outcome = DigestedFile::Outcome::tooLarge;
        return file;
    }

    if (store.shouldStop())
        return std::nullopt;
    auto* buffer = store.reserve ((size_t) file.size);
    if (buffer == nullptr)
        return std::nullopt;

    const auto size = (size_t) file.size;
    size_t done = 0;
    while (done < size)
    {
        if (done > 0 && store.shouldStop())
            return std::nullopt;
        const auto piece = std::min (readPiece, size - done);
        const int got = in->read (buffer + done, (int) piece);
        if (got <= 0)
        {
            // A file cut meanwhile, a locked range: no digest of a part.
            file.outcome = DigestedFile::Outcome::digested;
            file.sha1 = unreadableSha1;
            return file;
        }
        done += (size_t) got;
    }

    file.outcome = DigestedFile::Outcome::digested;
    file.contents = buffer;
    file.contentsSize = size;
    return file;
}

void digestContents (DigestedFile& file)
{
    if (file.outcome != DigestedFile::Outcome::digested || file.sha1.isNotEmpty())
        return;
    file.sha1 = file.contents == nullptr ? unreadableSha1
                                         : Sha1::toHexString (Sha1::of (file.contents, file.contentsSize));
}

OwnedContents::~OwnedContents()
{
    if (reserved > 0)
        Sha1::wipe (data.get(), reserved);
}

uint8_t* OwnedContents::reserve (size_t size)
{
    if (reserved > 0)
        Sha1::wipe (data.get(), reserved);
    data.malloc (size);
    reserved = size;
    return data.get();
}
