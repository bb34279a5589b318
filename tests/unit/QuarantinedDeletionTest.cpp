// The one deletion path with the quarantine in front of it, and the history every
// detection leaves: a file goes only once its copy is stored; one that cannot be kept
// stays (with the box in prompt mode, none in silent mode); one that will not go
// leaves no copy behind. Against a front end without windows and a throw-away
// installation with its own quarantine and history.
#include "FakeScanFrontEnd.h"
#include "VerdictTestSupport.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "scanning/AutorunCheck.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/ScanScope.h"

using namespace VerdictTestSupport;
using TestSupport::FakeScanFrontEnd;
using Action = DetectionEvent::Action;
using How = DetectionEvent::How;

namespace
{
    // Joins the two 32-bit halves of a FILETIME into one number. The high half is widened before
    // the shift, since shifting a 32-bit value by 32 is undefined. With high 1 and low 5 the
    // result is 4294967296 + 5 = 4294967301.
    juce::int64 fileTimeAsInt (const FILETIME& t)
    {
        return (juce::int64) (((juce::uint64) t.dwHighDateTime << 32) | t.dwLowDateTime);
    }

    // The exact text of the box shown when no copy could be kept. Three tests compare against it,
    // so a change of wording in the program has to be made here too.
    juce::String quarantineText (const juce::String& path)
    {
        return "Cannot quarantine " + path + "\nNo copy of it could be kept, so it was not deleted.";
    }
}

// GoogleTest builds a new fixture for each test, so the quarantine and the history start empty and
// the tests can expect exact counts. Members are destroyed in reverse order: the drive folder goes
// first, and the sound outlives the fake that refers to it.
class QuarantinedDeletionTest : public ::testing::Test
{
protected:
    ConfigStore& settings() { return *install.settings; }
    QuarantineStore& quarantine() { return *install.quarantine; }
    DetectionHistory& history() { return *install.history; }

    // Writes 1500 bytes that depend on the seed and registers their digests as "Worm.Test", so the
    // next check of the returned path is a detection. Tests that need several files, or the same
    // name again, pass a different seed each time.
    juce::String knownFile (const juce::String& name, int seed, bool custom = false)
    {
        const auto path = drive.write (name, contentOfSize (1500, "known", seed)).getFullPathName();
        // The digests are taken from the file on disk, so it has to be written before this line.
        install.definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), "Worm.Test", custom);
        return path;
    }

    // A quarantine that cannot take a file: a file stands where its folder should be.
    // Before the registry is made, which keeps a reference to it.
    void useUnwritableQuarantine()
    {
        const auto blocked = install.folder.get().getChildFile ("blocked");
        blocked.replaceWithText ("not a folder");
        // The assignment destroys the former store. A registry made earlier would keep a reference
        // to it, so a test that has already used the registry must reset it before calling this.
        install.quarantine = std::make_unique<QuarantineStore> (blocked);
    }

    // Checks one file as part of a scan of the drive folder or, with scoped false, without a
    // scope. The scope lives only for this call. The tests expect true for a detection even when
    // the file stays in place.
    bool check (FakeScanFrontEnd& answerer, const juce::String& path, PromptState& state, bool scoped = true)
    {
        const ScanScope scope (drive.get().getFullPathName());
        return checkFile (install.getRegistry(), answerer, path, state, scoped ? &scope : nullptr);
    }

    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    Installation install;
    TempFolder drive { "kx-drive" };
};

// Every way of deleting leaves an item with the file's bytes and what it was.
TEST_F (QuarantinedDeletionTest, ADeletedFileIsStoredFirstWithItsMetadata)
{
    // A null answer means that no question may be asked. The value in how is expected twice, in
    // the quarantined item and in the history event.
    struct Case { const char* name; bool silent, deleteAllBefore; const char* answer; How how; bool scoped; };
    const Case cases[] = {
        { "Delete",                     false, false, "Delete",     How::prompt,    true },
        { "Delete all",                 false, false, "Delete all", How::prompt,    true },
        { "after Delete all",           false, true,  nullptr,      How::deleteAll, true },
        { "silent mode",                true,  false, nullptr,      How::silent,    true },
        { "a single file, Delete",      false, false, "Delete",     How::prompt,    false },
    };

    int seed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings().silent_mode = c.silent;
        // The name is the same in every round and only the seed differs, so each round writes new
        // contents with a definition of their own.
        const auto path = knownFile ("virus.exe", ++seed);
        juce::MemoryBlock original;
        // Bytes, digests and write time are all taken before the check, because afterwards the
        // file is gone and there is nothing left to compare the copy with.
        ASSERT_TRUE (juce::File (path).loadFileAsData (original));
        const auto sha1 = getFileSha1 (path).toLowerCase(), md5 = getFileMd5 (path).toLowerCase();
        // Windows refuses to delete a read-only file as it stands, so each round also shows that
        // the deletion copes with this attribute, and that the stored item still has the
        // attributes from before.
        ASSERT_TRUE (SetFileAttributesW (path.toWideCharPointer(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        WIN32_FILE_ATTRIBUTE_DATA before {};
        ASSERT_TRUE (GetFileAttributesExW (path.toWideCharPointer(), GetFileExInfoStandard, &before));

        auto state = install.newScan();
        // Puts the scan in the state an earlier "Delete all" leaves, so this file has to go
        // without a question.
        state.deleteAll = c.deleteAllBefore;
        FakeScanFrontEnd answerer (c.answer != nullptr ? juce::StringArray { c.answer } : juce::StringArray {});
        EXPECT_TRUE (check (answerer, path, state, c.scoped));
        EXPECT_FALSE (juce::File (path).exists());

        const auto items = quarantine().items();
        // One item exactly, which holds in later rounds only because each round removes its own
        // item at the end.
        ASSERT_EQ (items.size(), 1u);
        const auto& item = items[0];
        EXPECT_EQ (item.originalPath, path);
        EXPECT_EQ (item.size, (juce::int64) original.getSize());
        EXPECT_EQ (item.sha1, sha1);
        EXPECT_EQ (item.md5, md5);
        EXPECT_EQ (item.risk, "Worm.Test");
        EXPECT_EQ (item.matchedBy, "definition");
        EXPECT_EQ (item.how, c.how);
        // Only the two bits set above are compared, since the file may carry others. With the
        // archive bit too, 0x23 & 0x03 is still 0x03.
        EXPECT_EQ (item.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
                   (juce::uint32) (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
        EXPECT_EQ (item.modified, fileTimeAsInt (before.ftLastWriteTime));
        juce::MemoryOutputStream stored;
        EXPECT_TRUE (quarantine().readContents (item.id, stored));
        EXPECT_EQ (stored.getMemoryBlock(), original);

        // The history is not cleared between rounds and grows, so only the newest event is looked
        // at.
        const auto events = history().newestFirst();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events[0].action, Action::deleted);
        EXPECT_EQ (events[0].how, c.how);
        EXPECT_EQ (events[0].path, path);
        EXPECT_EQ (events[0].quarantineId, item.id);
        EXPECT_EQ (events[0].sha1, sha1);
        // The event names the scope's folder with a backslash at the end; without a scope it names
        // no drive.
        EXPECT_EQ (events[0].drive, c.scoped ? drive.get().getFullPathName() + "\\" : juce::String());
        EXPECT_TRUE (answerer.asked.size() == (c.answer != nullptr ? 1u : 0u));
        quarantine().remove (item.id);
    }
}

// No copy, no deletion: the file stays, the user is told unless silent, the history
// says so either way.
TEST_F (QuarantinedDeletionTest, AFileThatCannotBeStoredIsNotDeleted)
{
    // Must come before newScan() and the first check, which use the registry.
    useUnwritableQuarantine();
    // The last "OK" in a list answers the error box, not the verdict prompt. After an earlier
    // "Delete all" the box is therefore the only thing asked.
    struct Case { const char* name; bool silent, deleteAllBefore; juce::StringArray answers; bool box; };
    const Case cases[] = {
        { "Delete",           false, false, { "Delete", "OK" },     true },
        { "Delete all",       false, false, { "Delete all", "OK" }, true },
        { "after Delete all", false, true,  { "OK" },               true },
        { "silent mode",      true,  false, {},                     false },
    };

    int seed = 10;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings().silent_mode = c.silent;
        const auto path = knownFile ("virus.exe", ++seed);
        auto state = install.newScan();
        state.deleteAll = c.deleteAllBefore;
        FakeScanFrontEnd answerer (c.answers);
        EXPECT_TRUE (check (answerer, path, state));
        EXPECT_TRUE (juce::File (path).existsAsFile());

        // Each scripted answer must have been used: two for "Delete", one after "Delete all", none
        // in silent mode. This is an assertion because back() on an empty list is undefined.
        ASSERT_EQ (answerer.asked.size(), (size_t) c.answers.size());
        if (c.box)
        {
            const auto& box = answerer.asked.back();
            EXPECT_EQ (box.title, "Error");
            EXPECT_EQ (box.message, quarantineText (path));
            EXPECT_EQ (box.icon, ScanFrontEnd::BoxIcon::warning);
            EXPECT_EQ (box.button, "OK");
        }
        ASSERT_FALSE (history().newestFirst().empty());
        EXPECT_EQ (history().newestFirst()[0].action, Action::notQuarantined);
        EXPECT_EQ (history().newestFirst()[0].quarantineId, "");
        // The file is still there, so the round clears it away before the next one writes the same
        // name.
        juce::File (path).deleteFile();
    }
}

// A file that changed since it was judged is not the file judged: its copy does not
// match, so it is not deleted.
TEST_F (QuarantinedDeletionTest, AFileChangedSinceItsVerdictIsLeft)
{
    const auto path = knownFile ("virus.exe", 20);
    auto state = install.newScan();
    // The callback runs while the prompt is open, after the file was judged and before its copy is
    // made. Replacing the text at index 0 therefore lands between the two; the second call is the
    // box saying that no copy could be kept.
    FakeScanFrontEnd answerer ([&] (const FakeScanFrontEnd::Asked& asked, int index) -> juce::String
    {
        if (index == 0)
        {
            juce::File (path).replaceWithText ("the user's own text now");
            return "Delete";
        }
        EXPECT_EQ (asked.message, quarantineText (path));
        return "OK";
    });
    EXPECT_TRUE (check (answerer, path, state));
    EXPECT_EQ (juce::File (path).loadFileAsString(), "the user's own text now");
    EXPECT_EQ (answerer.asked.size(), 2u);
    // The copy that did not match must not be left behind as an item either.
    EXPECT_TRUE (quarantine().items().empty());
}

// A deletion that fails after the copy was stored: the box as ever, and no copy kept.
TEST_F (QuarantinedDeletionTest, AFailedDeletionShowsCannotRemoveAndKeepsNoCopy)
{
    for (const bool silent : { false, true })
    {
        SCOPED_TRACE (silent ? "silent" : "Delete");
        settings().silent_mode = silent;
        const auto path = knownFile ("stuck.exe", silent ? 31 : 30);
        // Declared before the fake that refers to it, so it is destroyed after it. Both last until
        // the end of the round and cover the whole check.
        FailingDeletion failing (path);
        FileOps::ScopedFake fake (failing);
        auto state = install.newScan();
        FakeScanFrontEnd answerer (silent ? juce::StringArray {} : juce::StringArray { "Delete", "OK" });
        EXPECT_TRUE (check (answerer, path, state));
        EXPECT_TRUE (juce::File (path).existsAsFile());
        if (! silent)
        {
            ASSERT_EQ (answerer.asked.size(), 2u);
            EXPECT_EQ (answerer.asked[1].message, "Cannot remove " + path);
        }
        EXPECT_TRUE (quarantine().items().empty());
        // The list of items could be empty while a file remained on disk, so the folder is
        // searched as well. The star at the end also catches names that go on after ".kxq".
        EXPECT_EQ (quarantine().getFolder().findChildFiles (juce::File::findFiles, false, "*.kxq*").size(), 0);
        // Told apart from notQuarantined: here the copy was stored and the deletion itself failed.
        EXPECT_EQ (history().newestFirst()[0].action, Action::notRemoved);
        juce::File (path).deleteFile();
    }
}

// Once the program is ending, a scan left behind neither deletes, nor stores, nor records.
TEST_F (QuarantinedDeletionTest, AClosedFrontEndStoresAndRecordsNothing)
{
    // In silent mode a known file is deleted without a question, so the closed front end is the
    // only thing that can keep this one.
    settings().silent_mode = true;
    const auto path = knownFile ("virus.exe", 35);
    auto state = install.newScan();
    FakeScanFrontEnd closed;
    closed.close();
    check (closed, path, state);
    EXPECT_TRUE (juce::File (path).existsAsFile());
    EXPECT_TRUE (quarantine().items().empty());
    EXPECT_EQ (history().size(), 0u);
}

//==============================================================================
// Whatever the answer, the detection is in the history.
TEST_F (QuarantinedDeletionTest, EveryAnswerIsRecorded)
{
    const auto first = knownFile ("first.exe", 40);
    const auto second = knownFile ("second.exe", 41);
    const auto third = knownFile ("third.exe", 42);
    // One state serves all three files. "Ignore all", given for the second, is kept in it and
    // settles the third, which is why two answers are enough.
    auto state = install.newScan();
    FakeScanFrontEnd answerer (juce::StringArray { "Ignore", "Ignore all" });
    for (const auto& path : { first, second, third })
        EXPECT_TRUE (check (answerer, path, state));
    EXPECT_EQ (answerer.asked.size(), 2u);

    const auto events = history().newestFirst();
    ASSERT_EQ (events.size(), 3u);
    struct Expected { juce::String path; Action action; How how; };
    // Newest first, so the reverse of the order of checking. The second and third share an action
    // and differ in how: the second was answered at a prompt.
    const Expected expected[] = {
        { third,  Action::ignoredByIgnoreAll, How::none },     // passed over without a prompt
        { second, Action::ignoredByIgnoreAll, How::prompt },
        { first,  Action::ignored,            How::prompt },
    };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (events[i].path, expected[i].path);
        EXPECT_EQ (events[i].action, expected[i].action);
        EXPECT_EQ (events[i].how, expected[i].how);
        EXPECT_EQ (events[i].risk, "Worm.Test");
        EXPECT_EQ (events[i].matchedBy, "definition");
        // Ignored files stay on disk, so their digests can still be taken after the scan.
        EXPECT_EQ (events[i].sha1, getFileSha1 (expected[i].path).toLowerCase());
        EXPECT_EQ (events[i].quarantineId, "");
    }
    EXPECT_TRUE (quarantine().items().empty());
}

// The autorun inspection records what it made a definition and where from; the
// verdict that later deletes the program names that origin.
TEST_F (QuarantinedDeletionTest, AnAutorunValueMadeADefinitionIsTheOriginOfWhatItDeletesLater)
{
    settings().silent_mode = true;
    const auto copy = drive.write ("copy.doc", contentOfSize (3000, "a document", 50));
    drive.write ("autorun.inf", "[autorun]\r\nopen=copy.doc\r\n");
    // Kept now, because the inspection deletes autorun.inf and its copy is compared with these
    // bytes later.
    juce::MemoryBlock autorunBytes;
    drive.get().getChildFile ("autorun.inf").loadFileAsData (autorunBytes);
    const auto root = drive.asRoot();

    FakeScanFrontEnd noQuestions;
    inspectAutorun (install.getRegistry(), noQuestions, root);
    // An origin is the full path of autorun.inf, a space, and the line that named the program.
    const auto origin = root + "autorun.inf open=copy.doc";

    auto events = history().newestFirst();
    // Two events from one inspection: the definition was added first and is at index 1, then
    // autorun.inf was deleted and is at index 0.
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].action, Action::definitionAdded);
    EXPECT_EQ (events[1].how, How::silent);
    EXPECT_EQ (events[1].path, copy.getFullPathName());
    EXPECT_EQ (events[1].origin, origin);
    EXPECT_EQ (events[1].matchedBy, "autorun value");
    EXPECT_EQ (events[1].drive, root);
    EXPECT_EQ (events[0].action, Action::deleted);   // autorun.inf, in silent mode
    EXPECT_EQ (events[0].path, root + "autorun.inf");
    EXPECT_EQ (events[0].matchedBy, "autorun.inf");
    EXPECT_EQ (events[0].sha1.length(), 40);

    // The autorun.inf is in the quarantine, whole.
    const auto items = quarantine().items();
    // Only autorun.inf is stored so far. The inspection made a definition of copy.doc but left the
    // file where it was.
    ASSERT_EQ (items.size(), 1u);
    juce::MemoryOutputStream stored;
    EXPECT_TRUE (quarantine().readContents (items[0].id, stored));
    EXPECT_EQ (stored.getMemoryBlock(), autorunBytes);

    // The walk (or a later scan of another drive) finds the program by its new definition.
    auto state = install.newScan();
    // Without a scope, so the file is found by its definition alone and not through the drive it
    // lies on.
    EXPECT_TRUE (check (noQuestions, copy.getFullPathName(), state, false));
    EXPECT_FALSE (copy.exists());
    events = history().newestFirst();
    EXPECT_EQ (events[0].action, Action::deleted);
    // Definitions made from an autorun value count as custom, unlike those knownFile() adds by
    // default, which are reported as "definition".
    EXPECT_EQ (events[0].matchedBy, "custom definition");
    EXPECT_EQ (events[0].origin, origin);
    QuarantineItem item;
    // The event's id leads to the stored item, which must carry the same origin, so either record
    // alone tells where the detection came from.
    ASSERT_TRUE (quarantine().find (events[0].quarantineId, item));
    EXPECT_EQ (item.origin, origin);
    EXPECT_EQ (item.matchedBy, "custom definition");
}

TEST_F (QuarantinedDeletionTest, AutorunAnswersAreRecordedAndAnUnwritableQuarantineKeepsTheAutorunFile)
{
    const auto program = drive.write ("setup.exe", contentOfSize (2000, "MZ", 60));
    drive.write ("autorun.inf", "[autorun]\r\nopen=setup.exe\r\n");
    const auto root = drive.asRoot();
    {
        // The first question is about the program, the second about autorun.inf. "No" to both
        // leaves both files for the second inspection below.
        FakeScanFrontEnd answerer (juce::StringArray { "No", "No" });
        inspectAutorun (install.getRegistry(), answerer, root);
    }
    auto events = history().newestFirst();
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[1].action, Action::ignored);
    EXPECT_EQ (events[1].path, program.getFullPathName());
    EXPECT_EQ (events[1].origin, root + "autorun.inf open=setup.exe");
    EXPECT_EQ (events[0].action, Action::ignored);
    EXPECT_EQ (events[0].path, root + "autorun.inf");

    install.registry.reset();   // made again with the new quarantine
    useUnwritableQuarantine();
    // The program is asked about again, so the earlier "No" was not remembered. "Yes" then tries
    // to delete autorun.inf, and "OK" answers the box about the copy that could not be kept.
    FakeScanFrontEnd answerer (juce::StringArray { "No", "Yes", "OK" });
    inspectAutorun (install.getRegistry(), answerer, root);
    ASSERT_EQ (answerer.asked.size(), 3u);
    EXPECT_EQ (answerer.asked[2].message, quarantineText (root + "autorun.inf"));
    EXPECT_TRUE (drive.get().getChildFile ("autorun.inf").existsAsFile());
    EXPECT_EQ (history().newestFirst()[0].action, Action::notQuarantined);
}

// What an engine claims is recorded as found by it; what it did, it alone knows.
TEST_F (QuarantinedDeletionTest, AFileAnEngineClaimsIsRecordedAsFoundByIt)
{
    // A separate installation with its own history and quarantine, so the checks below look at
    // those and not at the fixture's.
    Installation withEngine ({ "ClaimingEngine" });
    withEngine.settings->ext_engines = true;
    // No definition is added for this file, so the detection can only come from the engine.
    const auto path = drive.write ("claimed.exe", contentOfSize (700, "KX-ENGINE-CLAIM", 70)).getFullPathName();
    auto state = withEngine.newScan();
    // With everything ignored and no answers scripted, the check must get through without a
    // question, and the event has no way of deciding to name.
    state.ignoreAll = true;
    FakeScanFrontEnd answerer;
    EXPECT_TRUE (checkFile (withEngine.getRegistry(), answerer, path, state));

    const auto events = withEngine.history->newestFirst();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].action, Action::foundByEngine);
    EXPECT_EQ (events[0].how, How::none);
    EXPECT_EQ (events[0].matchedBy, "ClaimingEngine.dll");
    EXPECT_EQ (events[0].sha1, getFileSha1 (path).toLowerCase());
    EXPECT_TRUE (withEngine.quarantine->items().empty());
}
