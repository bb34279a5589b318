// The user's quarantine (%LOCALAPPDATA%\Kestrix\Quarantine): every file the program
// deletes is first stored here, one item file each, so that a wrong definition costs
// the user nothing. The bytes are stored XOR'ed with this quarantine's own random key
// (kept in the folder), so that no preview, other scanner or double click can open or
// run an item as the original; each item carries its metadata and the SHA-1 of the
// original bytes, so a damaged item is refused rather than restored wrong.
// Items older than maxAgeMs, and the oldest beyond maxTotalBytes, are purged.
// Any thread.
//
// The folder holds (docs/quarantine.md has the byte layout):
//   quarantine.key     keyBytes random bytes, made on the first store (BCryptGenRandom)
//   <id>.kxq           one item: header, metadata, the XOR'ed bytes
//   <id>.kxq.partial   an item being written; renamed into place only when whole
#pragma once

#include "quarantine/QuarantineItem.h"
#include <juce_core/juce_core.h>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QuarantineStore
{
public:
    // The limits, here and nowhere else. Purging keeps the quarantine within both.
    static constexpr juce::int64 maxAgeMs = 30LL * 24 * 60 * 60 * 1000;    // 30 days
    static constexpr juce::int64 maxTotalBytes = 1024LL * 1024 * 1024;      // 1 GB of stored bytes

    // The item file's layout.
    static constexpr const char* itemSuffix = ".kxq";
    static constexpr const char* partialSuffix = ".partial";
    static constexpr const char* keyFileName = "quarantine.key";
    static constexpr int keyBytes = 64;
    static constexpr juce::uint32 formatVersion = 1;
    static constexpr char magic[8] = { 'K', 'X', 'Q', 'I', 'T', 'E', 'M', 0x1a };

    // Nothing is read or made until it is needed; the folder is made on the first store.
    explicit QuarantineStore (juce::File folder);
    // With other limits than the program's: for tests, which cannot fill a gigabyte.
    QuarantineStore (juce::File folder, juce::int64 maxAgeMsToUse, juce::int64 maxTotalBytesToUse);

    // Stores the item with the bytes read from `contents` (to its end) and gives the
    // new item's id, or an empty string when it could not be stored whole (nothing of it
    // is left behind then). item.id is set by the store; the SHA-1 of what was read must
    // equal item.sha1 when that is given (compared ignoring case); the sha1 and md5
    // stored are those of what was read, in lower case. item.size is set to what was
    // read. Contents of more than maxTotalBytes are refused: purging would remove them.
    // Purges afterwards (by the current time); the new item is the last to go.
    juce::String store (QuarantineItem item, juce::InputStream& contents);

    // Every item whose header and metadata read back, the newest first. The bytes are
    // checked only when they are read (readContents).
    std::vector<QuarantineItem> items() const;
    bool find (const juce::String& id, QuarantineItem& item) const;

    // Writes the original bytes; false (and nothing complete written) for a missing or
    // damaged item: wrong magic or version, metadata that does not read, a file shorter
    // or longer than its header says, or bytes whose SHA-1 is not the stored one. The
    // caller discards what was written when it gets false.
    bool readContents (const juce::String& id, juce::OutputStream& out) const;

    bool remove (const juce::String& id);

    // Removes items quarantined before nowMs - maxAgeMs, then the oldest until the
    // rest hold at most maxTotalBytes (the item files' sizes). Done after every store
    // too. The first purge lists the folder (the program's, at start): item files that
    // do not read count by their modification time, and partial files left by an
    // interrupted store go. Later ones go by what this store has listed and stored
    // since, so a "Delete all" of thousands of files does not read every item each time.
    void purge (juce::int64 nowMs);

    juce::File getFolder() const { return folder; }
    static juce::File defaultFolder();   // %LOCALAPPDATA%\Kestrix\Quarantine

private:
    const juce::File folder;
    const juce::int64 ageLimitMs, sizeLimitBytes;
    mutable std::mutex mutex;
    mutable juce::MemoryBlock key;        // once read or made
    std::set<juce::String> beingWritten;   // partial files of stores in progress

    struct Listed
    {
        juce::int64 quarantinedMs = 0;
        juce::int64 bytes = 0;
    };
    std::map<juce::String, Listed> listed;   // item file name -> what purging needs
    bool folderListed = false;

    bool loadKey (bool makeWhenMissing) const;   // under the mutex
    juce::File itemFile (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE (QuarantineStore)
};
