/*
 * Keeps files as items in one folder. An item is a header, the contents XORed with the folder's
 * key, and a block of name=value metadata. store writes an item under a partial name without
 * holding the lock, renames it when whole, then lets purge apply the age and size limits. items
 * and find read just the header and metadata through readHeader, while readContents decodes the
 * bytes and checks their SHA-1. The mutex guards the cached key, the names being written and the
 * list that purge works from.
 */
#include "quarantine/QuarantineStore.h"
#include "quarantine/FieldText.h"
#include "platform/ContentHash.h"
#include "platform/RandomBytes.h"

#include <algorithm>
#include <cstring>

namespace
{
    // 20 bytes: the version sits at offset 8, the length at 12 and the contents start at 20.
    constexpr size_t headerBytes = 8 + 4 + 8;   // magic, version, length of the contents
    constexpr size_t chunkBytes = 64 * 1024;
    // Applied on both sides: store writes no larger block, and readHeader refuses one before
    // allocating memory for it.
    constexpr juce::uint32 largestMetadata = 1024 * 1024;

    // Stored in the metadata, so a changed word would make existing items read back as none. howOf
    // compares against these same words.
    const char* howWord (DetectionEvent::How how)
    {
        switch (how)
        {
            case DetectionEvent::How::prompt:    return "prompt";
            case DetectionEvent::How::deleteAll: return "deleteAll";
            case DetectionEvent::How::silent:    return "silent";
            case DetectionEvent::How::user:      return "user";
            case DetectionEvent::How::none:      return "none";
        }
        return "none";
    }

    DetectionEvent::How howOf (const juce::String& word)
    {
        // none is not in the list because it is also the answer for an unknown word; an item is
        // not refused over it.
        for (auto how : { DetectionEvent::How::prompt, DetectionEvent::How::deleteAll, DetectionEvent::How::silent,
                          DetectionEvent::How::user })
            if (word == howWord (how))
                return how;
        return DetectionEvent::How::none;
    }

    // Escaping keeps line feeds out of the values, so one line is one entry. The id is not
    // written: the file's name carries it.
    juce::String metadataOf (const QuarantineItem& item)
    {
        juce::String text;
        auto add = [&text] (const char* name, const juce::String& value)
        {
            text << name << "=" << FieldText::escape (value) << "\n";
        };
        add ("path", item.originalPath);
        add ("size", juce::String (item.size));
        add ("created", juce::String (item.created));
        add ("accessed", juce::String (item.accessed));
        add ("modified", juce::String (item.modified));
        add ("attributes", juce::String (item.attributes));
        add ("sha1", item.sha1);
        add ("md5", item.md5);
        add ("risk", item.risk);
        add ("matchedBy", item.matchedBy);
        add ("origin", item.origin);
        add ("quarantined", juce::String (item.quarantinedMs));
        add ("how", howWord (item.how));
        return text;
    }

    // Tested before getLargeIntValue, which would turn text without digits into 0 instead of
    // reporting it.
    bool isNumber (const juce::String& text)
    {
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
        return digits.isNotEmpty() && digits.containsOnly ("0123456789");
    }

    bool readMetadata (const char* bytes, size_t size, QuarantineItem& item)
    {
        // A zero byte passes the UTF-8 check but would cut the text short once it is a
        // juce::String, so it is refused here.
        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size) || std::memchr (bytes, 0, size) != nullptr)
            return false;
        juce::StringArray lines;
        lines.addTokens (juce::String::fromUTF8 (bytes, (int) size), "\n", "");
        bool hasPath = false, hasSize = false, hasSha1 = false, hasTime = false;
        for (const auto& line : lines)
        {
            if (line.isEmpty())
                continue;
            if (! line.containsChar ('='))
                return false;
            // Split at the first equals sign, so a value may hold more of them:
            // origin=E:\\autorun.inf open=setup.exe keeps open=setup.exe in the value.
            const auto name = line.upToFirstOccurrenceOf ("=", false, false);
            juce::String value;
            if (! FieldText::unescape (line.fromFirstOccurrenceOf ("=", false, false), value))
                return false;

            const bool numeric = name == "size" || name == "created" || name == "accessed" || name == "modified"
                                 || name == "attributes" || name == "quarantined";
            if (numeric && ! isNumber (value))
                return false;

            // The 40 characters are the hex form of a SHA-1; readContents has nothing else to
            // check the contents against.
            if (name == "path")             { item.originalPath = value; hasPath = true; }
            else if (name == "size")        { item.size = value.getLargeIntValue(); hasSize = true; }
            else if (name == "created")     item.created = value.getLargeIntValue();
            else if (name == "accessed")    item.accessed = value.getLargeIntValue();
            else if (name == "modified")    item.modified = value.getLargeIntValue();
            else if (name == "attributes")  item.attributes = (juce::uint32) value.getLargeIntValue();
            else if (name == "sha1")        { item.sha1 = value.toLowerCase(); hasSha1 = value.length() == 40; }
            else if (name == "md5")         item.md5 = value.toLowerCase();
            else if (name == "risk")        item.risk = value;
            else if (name == "matchedBy")   item.matchedBy = value;
            else if (name == "origin")      item.origin = value;
            else if (name == "quarantined") { item.quarantinedMs = value.getLargeIntValue(); hasTime = true; }
            else if (name == "how")         item.how = howOf (value);
            // other names: written by a later version, not needed here
        }
        // An item cannot do without these four. The other entries may be missing and then keep the
        // defaults of QuarantineItem.
        return hasPath && hasSize && hasSha1 && hasTime && item.size >= 0;
    }

    // Puts the value together byte by byte, lowest first, so neither alignment nor the processor's
    // byte order matters: 01 02 00 00 gives 1 + 2 * 256 = 513.
    juce::uint32 readUint32 (const uint8_t* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    // Starts at the highest byte, p[7], and shifts it up as the lower ones follow.
    juce::int64 readInt64 (const uint8_t* p)
    {
        juce::uint64 v = 0;
        for (int i = 7; i >= 0; --i)
            v = (v << 8) | p[i];
        return (juce::int64) v;
    }

    void putUint32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }   // little-endian
    void putInt64 (juce::MemoryOutputStream& out, juce::int64 v) { out.writeInt64 (v); }         // little-endian

    // The header and metadata of an item file; leaves the stream at the first byte of
    // the contents. False when the file is not an item of this version or its length
    // does not match what it says.
    bool readHeader (juce::FileInputStream& in, QuarantineItem& item)
    {
        if (! in.openedOk())
            return false;
        uint8_t header[headerBytes];
        if (in.read (header, (int) headerBytes) != (int) headerBytes
            || std::memcmp (header, QuarantineStore::magic, sizeof (QuarantineStore::magic)) != 0
            || readUint32 (header + 8) != QuarantineStore::formatVersion)
            return false;
        const auto contentBytes = readInt64 (header + 12);
        const auto fileBytes = in.getTotalLength();
        // The fixed parts are subtracted from the file's size instead of added to contentBytes,
        // where a huge value could overflow. A file under 24 bytes makes the right side negative
        // and is refused.
        if (contentBytes < 0 || contentBytes > fileBytes - (juce::int64) (headerBytes + 4))
            return false;

        uint8_t lengthField[4];
        if (! in.setPosition ((juce::int64) headerBytes + contentBytes) || in.read (lengthField, 4) != 4)
            return false;
        // The parts must add up exactly: 100 bytes of contents and 300 of metadata need a file of
        // 20 + 100 + 4 + 300 = 424 bytes. A file cut short or with bytes added fails here.
        const auto metadataBytes = readUint32 (lengthField);
        if (metadataBytes > largestMetadata
            || fileBytes != (juce::int64) (headerBytes + 4) + contentBytes + (juce::int64) metadataBytes)
            return false;
        // One zeroed byte more than is read, so the text ends with a zero and the block is not
        // empty when metadataBytes is 0.
        juce::HeapBlock<char> metadata (metadataBytes + 1, true);
        if (in.read (metadata.get(), (int) metadataBytes) != (int) metadataBytes
            || ! readMetadata (metadata.get(), metadataBytes, item) || item.size != contentBytes)
            return false;
        return in.setPosition ((juce::int64) headerBytes);
    }

    // XOR undoes itself, so the same call encodes and decodes. offset is the position of bytes[0]
    // in the whole contents, which makes the result independent of how it is cut into chunks: with
    // a 10-byte key, offset 25 starts at key byte 5. The key must not be empty, because its size
    // is a divisor.
    void applyKey (uint8_t* bytes, size_t size, juce::int64 offset, const juce::MemoryBlock& key)
    {
        const auto* k = static_cast<const uint8_t*> (key.getData());
        const auto keySize = (juce::int64) key.getSize();
        auto at = (size_t) (offset % keySize);
        for (size_t i = 0; i < size; ++i)
        {
            bytes[i] ^= k[at];
            if (++at == (size_t) keySize)
                at = 0;
        }
    }

    // Expects a name that ends in itemSuffix, as the search pattern in items ensures.
    juce::String idOf (const juce::File& file)
    {
        return file.getFileName().dropLastCharacters ((int) std::strlen (QuarantineStore::itemSuffix));
    }

    // The time is padded to 13 digits so that ids sort by age as text; the salt separates items of
    // the same millisecond. A time of 1500 and a salt of 0x2a give 0000000001500-0000002a.
    juce::String newId (juce::int64 nowMs)
    {
        juce::uint32 salt = 0;
        // An ordinary random number will do here: the salt has only to differ, and store tests
        // whether the name is taken.
        if (! RandomBytes::get().fill (&salt, sizeof (salt)))
            salt = (juce::uint32) juce::Random::getSystemRandom().nextInt();
        return juce::String (nowMs).paddedLeft ('0', 13) + "-" + juce::String::toHexString ((int) salt).paddedLeft ('0', 8);
    }

    // An id names a file in the folder and nothing else.
    bool isPlainId (const juce::String& id)
    {
        // The characters newId uses. Dots, slashes and colons are excluded, so itemFile cannot
        // name anything outside the folder.
        return id.isNotEmpty() && id.containsOnly ("0123456789abcdef-");
    }
}

QuarantineStore::QuarantineStore (juce::File folderToUse)
    : QuarantineStore (std::move (folderToUse), maxAgeMs, maxTotalBytes)
{
}

// Touches nothing on the disk: the folder and key are made by the first store, and the folder is
// first listed by purge.
QuarantineStore::QuarantineStore (juce::File folderToUse, juce::int64 maxAgeMsToUse, juce::int64 maxTotalBytesToUse)
    : folder (std::move (folderToUse)), ageLimitMs (maxAgeMsToUse), sizeLimitBytes (maxTotalBytesToUse)
{
}

juce::File QuarantineStore::defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("Kestrix").getChildFile ("Quarantine");
}

juce::File QuarantineStore::itemFile (const juce::String& id) const
{
    return folder.getChildFile (id + itemSuffix);
}

// The caller must hold the mutex, since this fills the cached key. Only store asks for a missing
// key to be made; a reader has no use for a new one, which could not decode items that exist
// already.
bool QuarantineStore::loadKey (bool makeWhenMissing) const
{
    if (key.getSize() == (size_t) keyBytes)
        return true;

    const auto keyFile = folder.getChildFile (keyFileName);
    juce::MemoryBlock read;
    if (keyFile.existsAsFile() && keyFile.loadFileAsData (read) && read.getSize() == (size_t) keyBytes)
    {
        key = read;
        return true;
    }
    if (! makeWhenMissing)
        return false;

    // A key of the wrong length decodes nothing: kept aside (the items it made
    // are refused as damaged), and a new one made.
    if (keyFile.existsAsFile())
    {
        const auto aside = keyFile.getSiblingFile (juce::String (keyFileName) + ".damaged");
        // Only the latest unusable key is kept aside.
        aside.deleteFile();
        if (! keyFile.moveFileTo (aside))
            return false;
    }

    juce::MemoryBlock made ((size_t) keyBytes, true);
    if (! RandomBytes::get().fill (made.getData(), made.getSize()))
        return false;
    // Written under a partial name first, so an interruption leaves no short key under the real
    // one. It needs no entry in beingWritten, because purge takes the mutex held here.
    const auto partial = keyFile.getSiblingFile (juce::String (keyFileName) + partialSuffix);
    if (! folder.createDirectory() || ! partial.replaceWithData (made.getData(), made.getSize()))
    {
        partial.deleteFile();
        return false;
    }
    if (! partial.moveFileTo (keyFile))
    {
        partial.deleteFile();
        return false;
    }
    // Cached only once the file is in place; otherwise items could be encoded with a key that is
    // gone after a restart.
    key = made;
    return true;
}

// Reads contents from its current position to the end and returns the new id, or an empty string
// on failure, when the partial file is deleted. The lock is taken twice, to reserve a name and to
// publish the finished file.
juce::String QuarantineStore::store (QuarantineItem item, juce::InputStream& contents)
{
    const auto nowMs = juce::Time::currentTimeMillis();
    juce::MemoryBlock keyCopy;
    juce::File partial, target;
    {
        const std::lock_guard<std::mutex> hold (mutex);
        if (! loadKey (true))
            return {};
        // A copy of its own lets the encoding below run without the lock.
        keyCopy = key;
        // The test for an empty File makes the first pass run; further passes happen only while
        // the name drawn is taken.
        for (int tries = 0; tries < 100 && (target == juce::File() || target.exists()); ++tries)
        {
            item.id = newId (nowMs);
            target = itemFile (item.id);
        }
        if (target.exists())
            return {};
        partial = target.getSiblingFile (target.getFileName() + partialSuffix);
        // Entered under the lock, so that a purge listing the folder meanwhile does not delete
        // this file as a leftover.
        beingWritten.insert (partial.getFileName());
    }

    // Written without the lock: a large file must not hold up the history window.
    if (item.quarantinedMs == 0)
        item.quarantinedMs = nowMs;

    // The contents first, then the metadata with their digests; their length is
    // filled in at the end, in its fixed place.
    ContentHash sha1 (ContentHash::Algorithm::sha1), md5 (ContentHash::Algorithm::md5);
    juce::int64 total = 0;
    size_t trailerBytes = 0;
    bool ok = true;
    {
        juce::FileOutputStream out (partial);
        ok = out.openedOk() && out.truncate().wasOk();

        juce::MemoryOutputStream header;
        header.write (magic, sizeof (magic));
        putUint32 (header, formatVersion);
        // Holds the place of the length, which is unknown until the stream has been read to its
        // end.
        putInt64 (header, 0);
        ok = ok && out.write (header.getData(), header.getDataSize());

        juce::HeapBlock<uint8_t> buffer (chunkBytes);
        while (ok)
        {
            const auto got = contents.read (buffer.get(), (int) chunkBytes);
            if (got < 0)
                ok = false;
            if (got <= 0)
                break;
            // Digested before applyKey changes the buffer in place, so both digests are those of
            // the original bytes.
            sha1.add (buffer.get(), (size_t) got);
            md5.add (buffer.get(), (size_t) got);
            // total is still the offset of this chunk's first byte; it must not be advanced before
            // the call.
            applyKey (buffer.get(), (size_t) got, total, keyCopy);
            total += got;
            // Stops as soon as the contents alone pass the limit, instead of filling the disk with
            // a file that would be refused later.
            ok = total <= sizeLimitBytes && out.write (buffer.get(), (size_t) got);
        }
        // A read that gave nothing before the end of the stream must not pass for a complete copy.
        ok = ok && contents.isExhausted();

        const auto readSha1 = sha1.finish(), readMd5 = md5.finish();
        // A SHA-1 supplied by the caller must match what was just read, so a file that changed
        // since it was digested is not stored under the old facts.
        ok = ok && readSha1.isNotEmpty() && readMd5.isNotEmpty()
             && (item.sha1.isEmpty() || item.sha1.equalsIgnoreCase (readSha1));
        if (ok)
        {
            item.sha1 = readSha1;
            item.md5 = readMd5;
            item.size = total;
            const auto metadataText = metadataOf (item);
            juce::MemoryOutputStream trailer;
            putUint32 (trailer, (juce::uint32) metadataText.getNumBytesAsUTF8());
            trailer.write (metadataText.toRawUTF8(), metadataText.getNumBytesAsUTF8());
            // Written last, at offset 12, over the zero put there first.
            juce::MemoryOutputStream length;
            putInt64 (length, total);
            trailerBytes = trailer.getDataSize();
            // Metadata a reader would refuse would make an item that cannot come back.
            ok = metadataText.getNumBytesAsUTF8() <= largestMetadata
                 && out.write (trailer.getData(), trailer.getDataSize())
                 && out.setPosition (8 + 4) && out.write (length.getData(), length.getDataSize());
        }
        if (ok)
        {
            out.flush();   // on the disk before the rename makes it count
            // An item the limit cannot hold would be purged at once, and its file deleted.
            ok = out.getStatus().wasOk()
                 && (juce::int64) (headerBytes + 4) + total + (juce::int64) trailerBytes <= sizeLimitBytes;
        }
    }

    {
        // The stream above is closed by now, which Windows needs for the rename. Renaming and
        // listing under one lock keeps purge from seeing one without the other.
        const std::lock_guard<std::mutex> hold (mutex);
        // Tested again because moveFileTo would replace a file already there.
        ok = ok && ! target.exists() && partial.moveFileTo (target);
        beingWritten.erase (partial.getFileName());
        // Before the first listing no entry is needed: purge will find the file itself.
        if (ok && folderListed)
            listed[target.getFileName()] = { item.quarantinedMs, target.getSize() };
    }
    if (! ok)
    {
        partial.deleteFile();
        return {};
    }

    // Called with the lock released, since purge takes the same mutex and it is not recursive.
    purge (juce::Time::currentTimeMillis());
    return item.id;
}

// Files that readHeader refuses are left out. Contents are not checked, so an item listed here can
// still fail in readContents.
std::vector<QuarantineItem> QuarantineStore::items() const
{
    std::vector<QuarantineItem> found;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + itemSuffix, juce::File::findFiles))
    {
        QuarantineItem item;
        juce::FileInputStream in (entry.getFile());
        if (readHeader (in, item))
        {
            item.id = idOf (entry.getFile());
            found.push_back (item);
        }
    }
    // Newest first; equal times are ordered by id, so the order does not change from call to call.
    std::sort (found.begin(), found.end(), [] (const QuarantineItem& a, const QuarantineItem& b)
    {
        return a.quarantinedMs != b.quarantinedMs ? a.quarantinedMs > b.quarantinedMs : a.id > b.id;
    });
    return found;
}

bool QuarantineStore::find (const juce::String& id, QuarantineItem& item) const
{
    if (! isPlainId (id))
        return false;
    QuarantineItem read;
    juce::FileInputStream in (itemFile (id));
    if (! readHeader (in, read))
        return false;
    // The id comes from the file's name, not its metadata. item is set only on success.
    read.id = id;
    item = read;
    return true;
}

// Bytes go to out as they are decoded, and the digest is compared at the end. When this returns
// false, out may already have received some or all of them, and the caller must discard them.
bool QuarantineStore::readContents (const juce::String& id, juce::OutputStream& out) const
{
    if (! isPlainId (id))
        return false;
    juce::MemoryBlock keyCopy;
    {
        const std::lock_guard<std::mutex> hold (mutex);
        if (! loadKey (false))
            return false;
        keyCopy = key;
    }

    QuarantineItem item;
    juce::FileInputStream in (itemFile (id));
    if (! readHeader (in, item))
        return false;

    ContentHash sha1 (ContentHash::Algorithm::sha1);
    juce::HeapBlock<uint8_t> buffer (chunkBytes);
    juce::int64 done = 0;
    while (done < item.size)
    {
        // 150000 bytes are read as 65536, 65536 and 18928, so the loop stops short of the metadata
        // behind the contents.
        const auto wanted = (int) std::min<juce::int64> ((juce::int64) chunkBytes, item.size - done);
        if (in.read (buffer.get(), wanted) != wanted)
            return false;
        applyKey (buffer.get(), (size_t) wanted, done, keyCopy);
        sha1.add (buffer.get(), (size_t) wanted);
        if (! out.write (buffer.get(), (size_t) wanted))
            return false;
        done += wanted;
    }
    // Fails for changed contents, and also when the key is not the one the item was stored with.
    return sha1.finish() == item.sha1;
}

// False also when there is no such item. The lock keeps the file and its entry in listed together.
bool QuarantineStore::remove (const juce::String& id)
{
    if (! isPlainId (id))
        return false;
    const std::lock_guard<std::mutex> hold (mutex);
    const auto file = itemFile (id);
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;
    listed.erase (file.getFileName());
    return true;
}

// The folder is read once, on the first call; later calls rely on listed, which store and remove
// keep up to date.
void QuarantineStore::purge (juce::int64 nowMs)
{
    const std::lock_guard<std::mutex> hold (mutex);

    if (! folderListed)
    {
        folderListed = true;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            const auto name = file.getFileName();
            if (name.endsWithIgnoreCase (partialSuffix))
            {
                if (beingWritten.count (name) == 0)
                    file.deleteFile();   // left by a store (or a key's making) that never finished
                continue;
            }
            if (! name.endsWithIgnoreCase (itemSuffix))
                continue;
            QuarantineItem item;
            juce::FileInputStream in (file);
            // An item that cannot be read is dated by its file's modification time, so it too
            // counts towards the total and goes when it is old.
            const auto when = readHeader (in, item) ? item.quarantinedMs : file.getLastModificationTime().toMilliseconds();
            listed[name] = { when, entry.getFileSize() };
        }
    }

    // A sorted copy, so that entries can be erased from listed during the loop below.
    std::vector<std::pair<juce::String, Listed>> oldestFirst (listed.begin(), listed.end());
    std::sort (oldestFirst.begin(), oldestFirst.end(), [] (const auto& a, const auto& b)
    {
        return a.second.quarantinedMs != b.second.quarantinedMs ? a.second.quarantinedMs < b.second.quarantinedMs
                                                                : a.first < b.first;
    });

    juce::int64 total = 0;
    for (const auto& s : oldestFirst)
        total += s.second.bytes;

    for (const auto& s : oldestFirst)
    {
        // Sizes of 40, 30 and 50 with a limit of 100 total 120; deleting the oldest leaves 80 and
        // the loop ends. Stopping is right because everything after this item is at least as
        // recent.
        if (s.second.quarantinedMs >= nowMs - ageLimitMs && total <= sizeLimitBytes)
            break;
        const auto file = folder.getChildFile (s.first);
        // A file already gone counts as deleted. One that cannot be deleted keeps its entry and
        // its share of the total, so newer items may go in its place and the next purge tries it
        // again.
        if (file.deleteFile() || ! file.exists())
        {
            total -= s.second.bytes;
            listed.erase (s.first);
        }
    }
}
