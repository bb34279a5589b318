// The user's quarantine (%LOCALAPPDATA%\Kestrix\Quarantine): every file the program
// deletes is first stored here, one item file each, so that a wrong definition costs
// the user nothing. The bytes are stored XOR'ed with this quarantine's own random key
// (kept in the folder), so that no preview, other scanner or double click can open or
// run an item as the original; each item carries its metadata and the SHA-1 of the
// original bytes, so a damaged item is refused rather than restored wrong.
// Items older than maxAgeMs, and the oldest beyond maxTotalBytes, are purged.
// Any thread.
#pragma once

#include "quarantine/QuarantineItem.h"
#include <juce_core/juce_core.h>
#include <mutex>
#include <vector>

class QuarantineStore
{
public:
    static constexpr juce::int64 maxAgeMs = 30LL * 24 * 60 * 60 * 1000;    // 30 days
    static constexpr juce::int64 maxTotalBytes = 1024LL * 1024 * 1024;      // 1 GB of stored bytes

    explicit QuarantineStore (juce::File folder);

    // Stores the item with the bytes read from `contents` (to its end) and gives the
    // new item's id, or an empty string when it could not be stored whole (nothing of it
    // is left behind then). item.id is set by the store; the SHA-1 of what was read must
    // equal item.sha1 when that is given.
    juce::String store (QuarantineItem item, juce::InputStream& contents);

    // Every readable item, the newest first.
    std::vector<QuarantineItem> items() const;
    bool find (const juce::String& id, QuarantineItem& item) const;

    // Writes the original bytes; false (and nothing complete written) for a missing or
    // damaged item.
    bool readContents (const juce::String& id, juce::OutputStream& out) const;

    bool remove (const juce::String& id);

    // Removes items quarantined before nowMs - maxAgeMs, then the oldest until the
    // rest hold at most maxTotalBytes. Done after every store too.
    void purge (juce::int64 nowMs);

    juce::File getFolder() const { return folder; }
    static juce::File defaultFolder();   // %LOCALAPPDATA%\Kestrix\Quarantine

private:
    const juce::File folder;
    mutable std::mutex mutex;

    JUCE_DECLARE_NON_COPYABLE (QuarantineStore)
};
