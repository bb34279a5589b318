// What Restore and Delete permanently do, against a real quarantine, history and
// definitions file in a temporary folder, with the user's answers scripted.
#include "panels/HistoryActions.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "settings/DefinitionDatabase.h"

#include "ScriptedHistoryDialogs.h"

#include <gtest/gtest.h>

namespace
{
    using Kind = HistoryActions::Dialogs::Kind;

    using TestSupport::ScriptedDialogs;

    // Gives each test its own folder with an empty quarantine, history and definitions file, so
    // tests share nothing on disk. The actions under test work on the same store, history and
    // dialogs that the tests inspect.
    class HistoryActionsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The random part keeps parallel or interrupted runs from meeting in one folder.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-history-actions-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            documents = folder.getChildFile ("Documents");
            ASSERT_TRUE (documents.createDirectory());
            store = std::make_unique<QuarantineStore> (folder.getChildFile ("Quarantine"));
            history = std::make_unique<DetectionHistory> (folder.getChildFile ("history.txt"));
            definitions = std::make_unique<DefinitionDatabase> (folder.getChildFile ("definitions.xml"));
            actions = std::make_unique<HistoryActions> (*store, *history, *definitions, dialogs);
        }

        void TearDown() override
        {
            // The actions were built on the other objects, so they go first, before the folder is
            // emptied beneath them.
            actions.reset();
            folder.deleteRecursively();
        }

        // Converts milliseconds since 1970 into Windows file time, which counts 100 ns steps from
        // 1601. The constant is the gap between the two in milliseconds, and each millisecond has
        // 10000 steps, so 0 becomes 116444736000000000.
        static juce::int64 fileTimeOf (juce::int64 msSince1970) { return (msSince1970 + 11644473600000LL) * 10000; }

        // The file made at `path`, put into the quarantine and removed, as a scan does;
        // the history's row for it.
        DetectionEvent quarantined (const juce::File& path, const juce::String& text, const juce::String& matchedBy = "definition",
                                    const juce::String& origin = {})
        {
            // Checks in this function use EXPECT because the fatal ASSERT forms can only be used
            // where nothing is returned.
            EXPECT_TRUE (path.replaceWithText (text));
            QuarantineItem item;
            item.originalPath = path.getFullPathName();
            // A fixed time in the past, so a restored file that carries it cannot have got it from
            // being written just now.
            item.created = item.accessed = item.modified = fileTimeOf (modifiedMs);
            item.attributes = 0x20;   // archive
            item.risk = "Worm.Test";
            item.matchedBy = matchedBy;
            item.origin = origin;
            item.how = DetectionEvent::How::silent;
            juce::FileInputStream in (path);
            const auto id = store->store (item, in);
            EXPECT_TRUE (id.isNotEmpty());
            EXPECT_TRUE (path.deleteFile());
            // Read back because the hashes are taken from the stored item; the one filled in above
            // has none.
            QuarantineItem stored;
            EXPECT_TRUE (store->find (id, stored));

            DetectionEvent event;
            event.action = DetectionEvent::Action::deleted;
            event.how = DetectionEvent::How::silent;
            event.path = item.originalPath;
            event.risk = item.risk;
            event.sha1 = stored.sha1;
            event.md5 = stored.md5;
            event.matchedBy = matchedBy;
            event.origin = origin;
            // This id ties the history row to its copy in the quarantine.
            event.quarantineId = id;
            history->record (event);
            // Returns the row as the history holds it, which is what the actions are given in use;
            // the event just recorded is the first.
            return history->newestFirst().front();
        }

        // Looks the row up through the actions themselves, so it answers whether they would still
        // find a copy to restore or delete.
        bool inQuarantine (const DetectionEvent& row) const
        {
            QuarantineItem item;
            return actions->findItem (row, item);
        }

        // Months count from 0 in juce::Time, so this is 1 May 2020, 12:00 UTC. Whole seconds
        // survive file systems with coarse time stamps.
        const juce::int64 modifiedMs = juce::Time (2020, 4, 1, 12, 0, 0, 0, false).toMilliseconds();
        juce::File folder, documents;
        ScriptedDialogs dialogs;
        std::unique_ptr<QuarantineStore> store;
        std::unique_ptr<DetectionHistory> history;
        std::unique_ptr<DefinitionDatabase> definitions;
        std::unique_ptr<HistoryActions> actions;
    };
}

TEST_F (HistoryActionsTest, RestoreToAFreeOriginalPathPutsTheFileBackAndRecordsIt)
{
    const auto original = documents.getChildFile ("report.doc");
    const auto row = quarantined (original, "the quarterly report");

    EXPECT_EQ (actions->restore (row), HistoryActions::Result::done);
    EXPECT_EQ (original.loadFileAsString(), "the quarterly report");
    // The time must come from the quarantined item, not from the moment of restoring.
    EXPECT_EQ (original.getLastModificationTime().toMilliseconds(), modifiedMs);
    EXPECT_FALSE (inQuarantine (row));
    ASSERT_EQ (dialogs.titles(), juce::StringArray ("Success"));
    EXPECT_TRUE (dialogs.shown[0].message.contains (original.getFullPathName()));

    const auto newest = history->newestFirst().front();
    // The restore is a new event on top of the history, marked as the user's doing, and carries
    // the same hash as the row it came from.
    EXPECT_EQ (newest.action, DetectionEvent::Action::restored);
    EXPECT_EQ (newest.how, DetectionEvent::How::user);
    EXPECT_EQ (newest.path, original.getFullPathName());
    EXPECT_EQ (newest.sha1, row.sha1);

    // The copy has gone back: a second press finds nothing to restore.
    EXPECT_EQ (actions->restore (row), HistoryActions::Result::failed);
    EXPECT_EQ (dialogs.shown.back().kind, Kind::error);
}

// The original place is taken, or gone; the user's answers decide where the file goes,
// and nothing is ever written over.
TEST_F (HistoryActionsTest, ATakenOrMissingPlaceAsksForAFolderAndNeverOverwrites)
{
    const auto elsewhere = folder.getChildFile ("Elsewhere");
    const auto rescued = folder.getChildFile ("Rescued");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (rescued.createDirectory());

    struct Case
    {
        const char* what;
        // Chooses between the two obstacles: true deletes the original folder, false puts a newer
        // file in the original place.
        bool removeFolder;                // the original folder (its drive) is gone
        // Answers and folders are used up from the front, one per question and one per chooser; an
        // empty File stands for a dismissed chooser.
        std::deque<bool> answers;
        std::deque<juce::File> folders;
        HistoryActions::Result result;
        juce::StringArray titles;
        const char* restoredInto;         // "" when nothing is restored
    };
    // In the first row the original place is taken, the user says yes and picks Elsewhere, whose
    // notes.txt also exists, so the question comes again; the second yes leads to Rescued, which
    // is free. That makes two questions and one "Success". Rows that end in a refusal show no
    // closing message.
    const Case cases[] = {
        { "taken, another folder whose name is taken too, then a free one", false, { true, true }, { elsewhere, rescued },
          HistoryActions::Result::done, { "File already exists", "File already exists", "Success" }, "Rescued" },
        { "taken, the user says no", false, { false }, {}, HistoryActions::Result::declined, { "File already exists" }, "" },
        { "taken, the chooser is dismissed", false, { true }, { juce::File() }, HistoryActions::Result::declined,
          { "File already exists" }, "" },
        { "folder gone, restored elsewhere", true, { true }, { rescued }, HistoryActions::Result::done,
          { "Folder not found", "Success" }, "Rescued" },
        { "folder gone, the user says no", true, { false }, {}, HistoryActions::Result::declined, { "Folder not found" }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto place = folder.getChildFile ("Work");
        ASSERT_TRUE (place.createDirectory());
        const auto original = place.getChildFile ("notes.txt");
        // Both target folders are reset for each row, since an earlier row may have restored into
        // Rescued: there the name must be free, in Elsewhere taken.
        ASSERT_TRUE (elsewhere.getChildFile ("notes.txt").replaceWithText ("someone else's notes"));
        rescued.getChildFile ("notes.txt").deleteFile();
        // Quarantining creates and then removes the original, so the obstacle can only be set up
        // afterwards.
        const auto row = quarantined (original, "my notes");
        if (c.removeFolder)
            ASSERT_TRUE (place.deleteRecursively());
        else
            ASSERT_TRUE (original.replaceWithText ("newer notes"));
        // Taken after the quarantining, whose own event is thus already counted.
        const auto eventsBefore = history->size();

        // Clears what earlier steps showed and any leftover answers. The object is assigned to,
        // not replaced, because the actions keep using this one.
        dialogs = {};
        dialogs.answers = c.answers;
        dialogs.folders = c.folders;
        EXPECT_EQ (actions->restore (row), c.result);
        EXPECT_EQ (dialogs.titles(), c.titles);
        // Leftovers would mean that fewer questions were asked than the row expects.
        EXPECT_TRUE (dialogs.answers.empty() && dialogs.folders.empty());

        EXPECT_EQ (elsewhere.getChildFile ("notes.txt").loadFileAsString(), "someone else's notes");
        if (! c.removeFolder)
        {
            EXPECT_EQ (original.loadFileAsString(), "newer notes");
        }
        if (! dialogs.chooserStartedAt.empty())
        {
            // The chooser opens in the original folder while that exists, and in the user's
            // documents when it is gone.
            EXPECT_EQ (dialogs.chooserStartedAt[0], c.removeFolder ? juce::File::getSpecialLocation (juce::File::userDocumentsDirectory) : place);
        }

        if (juce::String (c.restoredInto).isNotEmpty())
        {
            const auto restored = folder.getChildFile (c.restoredInto).getChildFile ("notes.txt");
            EXPECT_EQ (restored.loadFileAsString(), "my notes");
            EXPECT_EQ (restored.getLastModificationTime().toMilliseconds(), modifiedMs);
            EXPECT_FALSE (inQuarantine (row));
            // The history names the place the file really went to, not the one it was taken from.
            EXPECT_EQ (history->newestFirst().front().path, restored.getFullPathName());
            EXPECT_TRUE (dialogs.shown.back().message.contains (restored.getFullPathName()));
        }
        else
        {
            // Without a restore nothing may change: no file written, the copy still in the
            // quarantine and no new event.
            EXPECT_FALSE (rescued.getChildFile ("notes.txt").exists());
            EXPECT_TRUE (inQuarantine (row));
            EXPECT_EQ (history->size(), eventsBefore);
        }
        // Removes the newer file too, so the next row starts from a new folder.
        place.deleteRecursively();
    }
}

TEST_F (HistoryActionsTest, ARestoreOffersToRemoveTheCustomDefinitionThatTookTheFile)
{
    const juce::String origin ("E:\\autorun.inf open=report.doc");
    // Keeping comes first, removing second, with the same text and therefore the same hashes in
    // both rounds.
    for (const bool remove : { false, true })
    {
        SCOPED_TRACE (remove ? "removed" : "kept");
        const auto original = documents.getChildFile ("report.doc");
        original.deleteFile();
        const auto row = quarantined (original, "the report", "custom definition", origin);
        // Added in upper case but looked up with the row's own text, so letter case must not
        // matter. The last argument marks the definition as custom.
        definitions->addDefinition (row.sha1.toUpperCase(), row.md5.toUpperCase(), "virus", true);
        ASSERT_TRUE (definitions->isCustomDefinition (row.sha1, row.md5));

        dialogs = {};
        dialogs.answers = { remove };
        EXPECT_EQ (actions->restore (row), HistoryActions::Result::done);
        // The question is the only box: it names both the origin and the restored path, and no
        // separate "Success" follows.
        ASSERT_EQ (dialogs.titles(), juce::StringArray ("Custom definition"));
        EXPECT_TRUE (dialogs.shown[0].message.contains (origin));
        EXPECT_TRUE (dialogs.shown[0].message.contains (original.getFullPathName()));
        EXPECT_EQ (original.loadFileAsString(), "the report");
        EXPECT_EQ (definitions->containsDefinition (row.sha1, row.md5), ! remove);
        // A second database read from the same file shows that the change was saved and not only
        // made in memory.
        DefinitionDatabase onDisk (definitions->getFile());
        EXPECT_EQ (onDisk.containsDefinition (row.sha1, row.md5), ! remove);
    }

    // A definition from an update is not the user's to remove here: no question.
    const auto original = documents.getChildFile ("other.doc");
    const auto row = quarantined (original, "another file");
    // With false as the last argument the same kind of entry is not custom, so the restore ends
    // with the plain "Success" and the definition stays.
    definitions->addDefinition (row.sha1, row.md5, "Worm.Update", false);
    dialogs = {};
    EXPECT_EQ (actions->restore (row), HistoryActions::Result::done);
    EXPECT_EQ (dialogs.titles(), juce::StringArray ("Success"));
    EXPECT_TRUE (definitions->containsDefinition (row.sha1, row.md5));
}

TEST_F (HistoryActionsTest, DeletePermanentlyAsksFirstAndRecordsIt)
{
    const auto row = quarantined (documents.getChildFile ("virus.exe"), "MZ not really");

    // A refusal must leave the copy where it is. The same row is then used again for the accepted
    // deletion.
    dialogs.answers = { false };
    EXPECT_EQ (actions->deletePermanently (row), HistoryActions::Result::declined);
    EXPECT_TRUE (inQuarantine (row));
    // at() throws when no box was shown, so a missing question fails the test instead of reading
    // past the end.
    EXPECT_EQ (dialogs.shown.at (0).kind, Kind::warning);
    EXPECT_EQ (dialogs.shown.at (0).title, "Delete permanently");

    dialogs = {};
    dialogs.answers = { true };
    EXPECT_EQ (actions->deletePermanently (row), HistoryActions::Result::done);
    EXPECT_FALSE (inQuarantine (row));
    EXPECT_TRUE (store->items().empty());
    const auto newest = history->newestFirst().front();
    EXPECT_EQ (newest.action, DetectionEvent::Action::deletedPermanently);
    EXPECT_EQ (newest.how, DetectionEvent::How::user);
    // Deleting for good must not bring the file back to its original place on the way.
    EXPECT_FALSE (documents.getChildFile ("virus.exe").exists());

    // Nothing left to delete or restore: said so, nothing asked.
    dialogs = {};
    // The row itself remains valid although its copy is gone, so both actions have to notice this
    // on their own and show an error each.
    EXPECT_EQ (actions->deletePermanently (row), HistoryActions::Result::failed);
    EXPECT_EQ (actions->restore (row), HistoryActions::Result::failed);
    EXPECT_EQ (dialogs.titles(), juce::StringArray ({ "Error", "Error" }));
}

// A copy whose bytes no longer match what was stored is refused: nothing is written,
// the copy stays for what it is worth, and the user is told.
TEST_F (HistoryActionsTest, ADamagedCopyIsNotRestored)
{
    const auto original = documents.getChildFile ("letter.doc");
    const auto row = quarantined (original, "dear friend, this is a letter");
    // The copy lies in the store's folder under its id plus the suffix, which lets the test reach
    // it directly.
    const auto itemFile = store->getFolder().getChildFile (row.quarantineId + QuarantineStore::itemSuffix);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (itemFile.loadFileAsData (bytes));
    // Exclusive-or with a value other than zero always changes the byte. The length stays the
    // same, so a check of the size alone would not notice the damage.
    static_cast<char*> (bytes.getData())[24] ^= 0x55;   // a byte of the contents
    ASSERT_TRUE (itemFile.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto eventsBefore = history->size();

    EXPECT_EQ (actions->restore (row), HistoryActions::Result::failed);
    ASSERT_EQ (dialogs.titles(), juce::StringArray ("Error"));
    EXPECT_TRUE (dialogs.shown[0].message.contains ("damaged"));
    // The original place must stay empty: a file written first and checked afterwards would have
    // to be removed again.
    EXPECT_FALSE (original.exists());
    EXPECT_EQ (history->size(), eventsBefore);
}
