#include "quarantine/QuarantineRestore.h"
#include "platform/NewFiles.h"

namespace
{
    // The bytes as readContents gives them, straight into the new file.
    class NewFileStream : public juce::OutputStream
    {
    public:
        explicit NewFileStream (NewFile& f) : file (f) {}
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return written; }
        bool write (const void* data, size_t size) override
        {
            if (! file.write (data, size))
                return false;
            written += (juce::int64) size;
            return true;
        }

    private:
        NewFile& file;
        juce::int64 written = 0;
    };

    // Takes bytes and keeps none: for reading an item through only to check it.
    class Discarding : public juce::OutputStream
    {
    public:
        void flush() override {}
        bool setPosition (juce::int64) override { return false; }
        juce::int64 getPosition() override { return 0; }
        bool write (const void*, size_t) override { return true; }
    };

    // `stored` as the store has it (find), not as the caller last saw it.
    QuarantineRestore::Outcome restoreTo (QuarantineStore& store, const QuarantineItem& stored, const juce::String& path)
    {
        using Outcome = QuarantineRestore::Outcome;

        NewFiles::Result result;
        auto file = NewFiles::get().create (path, result);
        switch (result)
        {
            case NewFiles::Result::created:       break;
            case NewFiles::Result::exists:        return Outcome::pathTaken;
            case NewFiles::Result::folderMissing: return Outcome::driveMissing;
            case NewFiles::Result::failed:        return Outcome::failed;
        }

        // Whatever goes wrong from here, the new file goes with `file`.
        bool written = false;
        {
            NewFileStream out (*file);
            written = store.readContents (stored.id, out);
        }
        if (! written)
        {
            file.reset();
            // Written badly, or read back wrong: a second read tells which.
            Discarding nowhere;
            return store.readContents (stored.id, nowhere) ? Outcome::failed : Outcome::damaged;
        }
        if (! file->finish (stored.created, stored.accessed, stored.modified, stored.attributes))
            return Outcome::failed;

        file.reset();
        store.remove (stored.id);   // only now: the file is back whole
        return Outcome::restored;
    }

    juce::String fileNameOf (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
    }
}

QuarantineRestore::Outcome QuarantineRestore::restore (QuarantineStore& store, const QuarantineItem& item)
{
    QuarantineItem stored;
    if (! store.find (item.id, stored))
        return Outcome::damaged;
    return restoreTo (store, stored, stored.originalPath);
}

QuarantineRestore::Outcome QuarantineRestore::restoreInto (QuarantineStore& store, const QuarantineItem& item,
                                                           const juce::File& folder)
{
    QuarantineItem stored;
    if (! store.find (item.id, stored))
        return Outcome::damaged;
    const auto name = fileNameOf (stored.originalPath);
    if (name.isEmpty())
        return Outcome::failed;
    auto path = folder.getFullPathName();
    if (! path.endsWithChar ('\\'))
        path << '\\';
    return restoreTo (store, stored, path + name);
}
