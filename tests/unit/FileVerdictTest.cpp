// The verdict's decisions, against a front end without windows: what is asked, in
// which order, what each answer does to the file and to the rest of the scan. How
// the boxes look is the windowed front end's (WindowedScanFrontEndTest, PromptScreenTest).
#include "FakeScanFrontEnd.h"
#include "VerdictTestSupport.h"
#include "scanning/FileVerdict.h"
#include "scanning/FileDigest.h"
#include "scanning/ReadAhead.h"
#include "scanning/ScanScope.h"
#include "scanning/Sha1.h"

#include <juce_cryptography/juce_cryptography.h>

using namespace VerdictTestSupport;
using TestSupport::FakeScanFrontEnd;

namespace
{
    // A definition match plays these two tones, in this order. Two matches in one scan must
    // therefore record four tones, the pair twice over, and a finding by an engine records none.
    const juce::Point<int> detectionTones[] = { { 100, 100 }, { 400, 100 } };
}

// GoogleTest builds a new fixture for each test, so installation, recorded sounds and files start
// fresh per test. Within one test they live on across the rows of a table, which is why the loops
// below clear tones, delete files and count log events from a starting value.
class FileVerdictTest : public ::testing::Test
{
protected:
    // Replaces the whole installation, so it has to come first in a test: definitions added and
    // settings changed before the call belong to the old installation and are gone with it.
    void useEngines (const juce::StringArray& engines, const juce::StringArray& names = {})
    {
        // The new installation is built before the assignment destroys the old one, so for a
        // moment both exist.
        install = std::make_unique<Installation> (engines, names);
        install->settings->ext_engines = true;
    }

    // Both accessors go through install at each call and so follow a replaced installation. A
    // reference kept from before useEngines would dangle.
    ConfigStore& settings() { return *install->settings; }
    EngineRegistry& registry() { return install->getRegistry(); }

    // A file whose digests are in the definitions, with the given risk.
    juce::String knownFile (const juce::String& name, int seed = 0, const juce::String& risk = "Worm.Test",
                            size_t size = 1000)
    {
        // The seed goes into the contents, so a test that needs two separate matches passes two
        // seeds, as with 10 and 11 for the first and second file of one scan.
        const auto file = files.write (name, contentOfSize (size, "known", seed));
        const auto path = file.getFullPathName();
        install->definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), risk, false);
        // Guards the precondition of the callers: without the pair in the definitions, a test that
        // expects a match would fail for the wrong reason. It is EXPECT because the ASSERT macros
        // return without a value and cannot stand in a function that returns a string.
        EXPECT_TRUE (install->definitions->containsDefinition (getFileSha1 (path), getFileMd5 (path)));
        return path;
    }

    // Clean only in the sense that no definition is added here. The marker decides what an engine
    // makes of the file: with "KX-ENGINE-CLAIM" the claiming engine reports it, and a test may
    // still add a definition for it afterwards.
    juce::String cleanFile (const juce::String& name, const juce::String& marker = "clean", size_t size = 1000)
    {
        return files.write (name, contentOfSize (size, marker, 99)).getFullPathName();
    }

    // The order of these members matters: soundFake refers to sound and must be declared after it.
    // They are destroyed in reverse, so the files go first, then the installation, and the fake is
    // lifted before the sound it points to disappears.
    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    std::unique_ptr<Installation> install = std::make_unique<Installation>();
    TempFolder files { "kx-files" };
};

// A definition may come without a risk attribute; the prompt then shows none.
TEST_F (FileVerdictTest, ADefinitionWithoutRiskShowsAnEmptyRisk)
{
    const auto path = cleanFile ("norisk.exe");
    // The file is written by hand because addDefinition takes a risk argument. The element is
    // named by the SHA-1 itself and carries the MD5 as an attribute, here with no risk attribute
    // beside it.
    const auto definitionsFile = install->folder.get().getChildFile ("definitions.xml");
    definitionsFile.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<definitions><"
                                     + getFileSha1 (path) + " md5=\"" + getFileMd5 (path) + "\"/></definitions>");
    // The database is rebuilt from the file just written, which replaces the one the fixture's
    // installation came with. It has to happen after the write and before the file is checked.
    install->definitions = std::make_unique<DefinitionDatabase> (definitionsFile);
    auto state = install->newScan();

    FakeScanFrontEnd answerer (juce::StringArray { "Ignore" });
    EXPECT_TRUE (checkFile (registry(), answerer, path, state));
    // ASSERT rather than EXPECT, because the lines below index the first prompt and would read
    // past the end of an empty list.
    ASSERT_EQ (answerer.asked.size(), 1u);
    EXPECT_EQ (answerer.asked[0].kind, FakeScanFrontEnd::Kind::virusFound);
    EXPECT_EQ (answerer.asked[0].path, path);
    EXPECT_EQ (answerer.asked[0].risk, "");
}

//==============================================================================
namespace
{
    // One row is the answer to the first of two matches in the same scan, followed by what must
    // hold once both files have been checked.
    struct AnswerCase
    {
        const char* answer;
        bool firstDeleted;
        bool deleteAll, ignoreAll;
        bool secondPrompted;   // a later match of the same scan asks again
        // A second prompt, where one appears, is answered "Ignore". The second file can therefore
        // vanish only through a "Delete all" carried over from the first answer.
        bool secondDeleted;
    };

    const AnswerCase answerCases[] = {
        { "Delete all",         true,  true,  false, false, true },
        { "Delete",             true,  false, false, true,  false },
        { "Ignore",             false, false, false, true,  false },
        { "Ignore all",         false, false, true,  false, false },
        { FakeScanFrontEnd::closeBox, false, false, true,  false, false },   // closing counts as "Ignore all"
    };
}

// Two matches share one scan state, the first is answered from the table, and the flags left in
// the state decide whether the second is asked about. With "Delete" the state stays unchanged, so
// there are two prompts and only the first file goes; with "Delete all" there is one prompt and
// both go.
TEST_F (FileVerdictTest, AnswersApplyToTheRestOfTheScanOnlyAndEveryMatchStillBeeps)
{
    settings().beep = true;

    for (const auto& c : answerCases)
    {
        SCOPED_TRACE (c.answer);
        // The sound outlives the loop's rows, so the tones of the previous row have to go before
        // four are expected again.
        sound.tones.clear();
        const auto first = knownFile ("first.exe", 10);
        const auto second = knownFile ("second.exe", 11);
        auto state = install->newScan();

        {
            // "Ignore" is on hand in each row, also where no second prompt may come. Whether it
            // was used shows in the number of boxes asked, not in a missing answer.
            FakeScanFrontEnd answerer (juce::StringArray { c.answer, "Ignore" });
            bool firstInfected = false, secondInfected = false;
            {
                firstInfected = checkFile (registry(), answerer, first, state);
                secondInfected = checkFile (registry(), answerer, second, state);
            }

            EXPECT_TRUE (firstInfected);
            EXPECT_TRUE (secondInfected);
            EXPECT_EQ (! juce::File (first).exists(), c.firstDeleted);
            EXPECT_EQ (! juce::File (second).exists(), c.secondDeleted);
            EXPECT_EQ (state.deleteAll, c.deleteAll);
            EXPECT_EQ (state.ignoreAll, c.ignoreAll);
            EXPECT_EQ (answerer.asked.size(), c.secondPrompted ? 2u : 1u);
            // The list is compared in order and in full: the second match sounds its pair too,
            // even when "Delete all" or "Ignore all" settles it without a prompt.
            EXPECT_EQ (sound.getTones(), juce::Array<juce::Point<int>> ({ detectionTones[0], detectionTones[1],
                                                                        detectionTones[0], detectionTones[1] }));
        }

        // A new scan starts without the earlier answers.
        const auto third = knownFile ("third.exe", 12);
        // The earlier state may still hold deleteAll or ignoreAll at this point. The third file is
        // asked about because the flags live in the state passed to checkFile and not in the
        // installation, which both scans share.
        auto nextScan = install->newScan();
        FakeScanFrontEnd again (juce::StringArray { "Ignore" });
        EXPECT_TRUE (checkFile (registry(), again, third, nextScan));
        EXPECT_EQ (again.asked.size(), 1u);
        EXPECT_TRUE (juce::File (third).existsAsFile());

        // Some of these are already deleted, depending on the row. deleteFile also accepts a file
        // that is not there, so the next row starts with none of the three.
        for (const auto* name : { "first.exe", "second.exe", "third.exe" })
            files.get().getChildFile (name).deleteFile();
    }
}

//==============================================================================
namespace
{
    // Here the flags are put straight into the scan state instead of coming from an answer, so
    // that combinations can be tried which a single prompt does not produce, such as deleteAll
    // together with ignoreAll.
    struct UnaskedCase
    {
        const char* name;
        bool silent, deleteAll, ignoreAll, deletionFails;
        bool deleted;
        // The only box a row may show: the report of a failed deletion. It needs deleteAll without
        // silent mode.
        bool errorBox;
    };

    // Together the rows fix the order of precedence. Silent mode with ignoreAll set still deletes,
    // and so does deleteAll with ignoreAll set; ignoreAll keeps the file only when neither of the
    // others is on. Silent mode also suppresses the error box, so its failed deletion leaves the
    // file in place without a word.
    const UnaskedCase unaskedCases[] = {
        { "silent mode wins over Ignore all",         true,  false, true,  false, true,  false },
        { "silent mode never shows the error box",    true,  false, false, true,  false, false },
        { "Delete all deletes without asking",        false, true,  false, false, true,  false },
        { "Delete all reports a failed deletion",     false, true,  false, true,  false, true },
        { "Delete all wins over Ignore all",          false, true,  true,  false, true,  false },
        { "Ignore all leaves the file without asking", false, false, true,  false, false, false },
    };
}

TEST_F (FileVerdictTest, SilentModeAndEarlierAnswersDecideWithoutAPrompt)
{
    for (const auto& c : unaskedCases)
    {
        SCOPED_TRACE (c.name);
        const auto path = knownFile ("match.exe", 20);
        // Settings carry over from row to row while the state is new each time, so silent mode is
        // written in each row, also to switch it off again.
        settings().silent_mode = c.silent;
        auto state = install->newScan();
        state.deleteAll = c.deleteAll;
        state.ignoreAll = c.ignoreAll;

        // The path is handed to the failing deletion only in the rows where the removal has to
        // fail. The fake is in force until the end of the loop body.
        FailingDeletion failing (c.deletionFails ? path : juce::String());
        FileOps::ScopedFake fileOpsFake (failing);
        FakeScanFrontEnd answerer (c.errorBox ? juce::StringArray { "OK" } : juce::StringArray {});

        // The result says whether the file matched, not what became of it: it is true for a
        // deleted file, an ignored one and one that could not be removed.
        EXPECT_TRUE (checkFile (registry(), answerer, path, state));
        EXPECT_EQ (! juce::File (path).exists(), c.deleted);
        ASSERT_EQ (answerer.asked.size(), c.errorBox ? 1u : 0u);
        if (c.errorBox)
        {
            EXPECT_EQ (answerer.asked[0].title, "Error");
            EXPECT_EQ (answerer.asked[0].message, "Cannot remove " + path);
            EXPECT_EQ (answerer.asked[0].icon, ScanFrontEnd::BoxIcon::warning);
            EXPECT_EQ (answerer.asked[0].button, "OK");
        }
        // Removes what an ignored or failed row left behind. juce::File deletes by itself and not
        // through FileOps, so this works although the fake is still in force.
        juce::File (path).deleteFile();
    }
}

// Both deleting answers must behave alike for the file they were given for: the virus prompt comes
// first, the error box second, and the file is still reported as infected.
TEST_F (FileVerdictTest, AFailedDeletionAfterDeleteShowsTheErrorBoxAndStillReportsTheFile)
{
    for (const char* answer : { "Delete", "Delete all" })
    {
        SCOPED_TRACE (answer);
        const auto path = knownFile ("stuck.exe", 30);
        FailingDeletion failing (path);
        FileOps::ScopedFake fileOpsFake (failing);
        auto state = install->newScan();

        // The answers are used in the order of the boxes: the first goes to the virus prompt, "OK"
        // to the error box after the failed deletion.
        FakeScanFrontEnd answerer (juce::StringArray { answer, "OK" });
        EXPECT_TRUE (checkFile (registry(), answerer, path, state));
        EXPECT_TRUE (juce::File (path).existsAsFile());
        ASSERT_EQ (answerer.asked.size(), 2u);
        EXPECT_EQ (answerer.asked[0].kind, FakeScanFrontEnd::Kind::virusFound);
        EXPECT_EQ (answerer.asked[1].title, "Error");
        EXPECT_EQ (answerer.asked[1].message, "Cannot remove " + path);
        juce::File (path).deleteFile();
    }
}

TEST_F (FileVerdictTest, ReadOnlyHiddenSystemFileIsDeletedAfterDelete)
{
    const auto path = knownFile ("guarded.exe", 40);
    // The attributes are set only after the file was written and its digests were taken. Windows
    // refuses an ordinary delete of a read-only file, so the deletion under test has to deal with
    // that attribute first.
    ASSERT_TRUE (SetFileAttributesW (path.toWideCharPointer(),
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    // Makes sure the attribute really took hold; on a file system that drops it, the test would
    // pass without having tested anything.
    ASSERT_NE (GetFileAttributesW (path.toWideCharPointer()) & FILE_ATTRIBUTE_READONLY, 0u);
    auto state = install->newScan();

    FakeScanFrontEnd answerer (juce::StringArray { "Delete" });
    EXPECT_TRUE (checkFile (registry(), answerer, path, state));
    // The attributes are queried directly because this also sees hidden and system files. The call
    // fails once there is nothing left at the path.
    EXPECT_EQ (GetFileAttributesW (path.toWideCharPointer()), INVALID_FILE_ATTRIBUTES);
}

//==============================================================================
// Files of 3,000,000 bytes or more are never digested; only an engine can find them.
TEST_F (FileVerdictTest, OnlyFilesBelowThreeMillionBytesAreDigested)
{
    useEngines ({ "ClaimingEngine" });
    settings().beep = true;

    // The two sizes lie one byte either side of the limit: 2999999 is still digested, 3000000 is
    // not.
    struct SizeCase { size_t size; bool byDefinition; };
    for (const auto& c : { SizeCase { 2999999, true }, SizeCase { 3000000, false } })
    {
        SCOPED_TRACE ((int) c.size);
        sound.tones.clear();

        // Known to the definitions and claimed by the engine alike.
        const auto file = files.write ("big.bin", contentOfSize (c.size, "KX-ENGINE-CLAIM"));
        const auto path = file.getFullPathName();
        install->definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), "Big", false);
        // The log keeps growing over both sizes, so only the difference from here on counts.
        const auto scansBefore = install->log.events ("scan").size();

        // Each size is checked with the engines off and then on. The smaller file matches its
        // definition both times; the larger is clean in the first run and found in the second,
        // which is what byDefinition || engines states.
        for (const bool engines : { false, true })
        {
            settings().ext_engines = engines;
            auto state = install->newScan();
            state.ignoreAll = true;   // a definition match is reported without a prompt
            FakeScanFrontEnd answerer (juce::StringArray {});
            EXPECT_EQ (checkFile (registry(), answerer, path, state), c.byDefinition || engines) << "engines " << engines;
        }

        // Four is two tones for each of the two runs that matched by definition. The larger file
        // is found by the engine at most, and that makes no sound.
        EXPECT_EQ (sound.count(), c.byDefinition ? 4 : 0);
        // The digested file never reached the engine; the other one did, once.
        EXPECT_EQ (install->log.events ("scan").size() - scansBefore, c.byDefinition ? 0 : 1);
        file.deleteFile();
    }
}

// Silent mode gives this test its teeth: if one of these files were taken for a match it would be
// deleted without a prompt, and the existence checks at the end would notice.
TEST_F (FileVerdictTest, MissingEmptyAndUnreadableFilesAreCleanAndNeverReachTheEngines)
{
    useEngines ({ "ClaimingEngine" });
    settings().beep = true;
    settings().silent_mode = true;

    const auto empty = files.write ("empty.exe", juce::MemoryBlock()).getFullPathName();
    // The digests of no contents at all are put into the definitions, so an empty file stays clean
    // because it is empty and not because its digests are unknown.
    install->definitions->addDefinition (getFileSha1 (empty), getFileMd5 (empty), "Empty", false);

    const auto locked = files.write ("locked.exe", contentOfSize (500, "KX-ENGINE-CLAIM")).getFullPathName();
    install->definitions->addDefinition (getFileSha1 (locked), getFileMd5 (locked), "Locked", false);
    // Share mode 0 refuses other opens of the file for as long as this handle is open. The digests
    // for the definition therefore had to be taken before it.
    HANDLE holder = CreateFileW (locked.toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE (holder, INVALID_HANDLE_VALUE);
    // "NULL" is what getFileSha1 returns for a file it cannot read. Checking it here proves that
    // the lock works before the verdict is tested against it.
    ASSERT_EQ (getFileSha1 (locked), "NULL") << "the file is not held against reading";

    // A folder with a program's name, to show that the name alone does not get a path judged as a
    // file.
    const auto folderPath = files.get().getChildFile ("folder.exe");
    folderPath.createDirectory();

    for (const auto& path : { empty, locked, files.get().getChildFile ("missing.exe").getFullPathName(),
                              folderPath.getFullPathName() })
    {
        SCOPED_TRACE (path);
        auto state = install->newScan();
        FakeScanFrontEnd answerer (juce::StringArray {});
        EXPECT_FALSE (checkFile (registry(), answerer, path, state));
    }

    // Closed before the fixture ends, as the temporary folder could not remove a file that is
    // still held without sharing.
    CloseHandle (holder);
    EXPECT_TRUE (juce::File (empty).existsAsFile());
    EXPECT_TRUE (juce::File (locked).existsAsFile());
    EXPECT_EQ (sound.count(), 0);
    EXPECT_TRUE (install->log.events ("scan").isEmpty());
}

TEST_F (FileVerdictTest, ASha1MatchWithADifferentMd5GoesToTheEngines)
{
    useEngines ({ "ClaimingEngine" });
    settings().beep = true;

    // The same near match is run twice, once with contents the engine claims and once without. The
    // result must follow the engine alone, since half a match by SHA-1 neither reports the file
    // nor clears it.
    for (const bool claimed : { true, false })
    {
        SCOPED_TRACE (claimed ? "claimed" : "not claimed");
        const auto path = cleanFile ("near.exe", claimed ? "KX-ENGINE-CLAIM" : "plain");
        // The SHA-1 is the file's own, the MD5 a fixed one that does not belong to it.
        install->definitions->addDefinition (getFileSha1 (path), "0123456789ABCDEF0123456789ABCDEF", "Near", false);

        auto state = install->newScan();
        FakeScanFrontEnd answerer (juce::StringArray {});
        EXPECT_EQ (checkFile (registry(), answerer, path, state), claimed);
        EXPECT_TRUE (juce::File (path).existsAsFile());   // the engine leaves it
        EXPECT_EQ (sound.count(), 0);
        const auto scans = install->log.events ("scan");
        ASSERT_FALSE (scans.isEmpty());
        // The newest entry is the last one. The bars around the path are the log's field
        // separators, so a longer path that merely contains this one would not pass.
        EXPECT_TRUE (scans[scans.size() - 1].contains ("|" + path + "|"));
    }
}

// The engine gets the path as UTF-8, and reads beep and silent_mode through the
// prompt state's settings record.
TEST_F (FileVerdictTest, EnginesGetTheUtf8PathAndTheScansSettings)
{
    useEngines ({ "ClaimingEngine" });
    // The name holds characters outside ASCII, spelled as UTF-8 bytes so that the test does not
    // depend on the source file's encoding. If the path were damaged on its way to the engine, the
    // log line below would no longer equal it.
    const auto path = cleanFile (juce::String::fromUTF8 ("\xD0\xB2\xD0\xB8\xD1\x80\xD1\x83\xD1\x81 \xE6\x96\x87.exe"),
                                 "KX-ENGINE-CLAIM");

    struct SettingsCase { bool beep, silent; const char* logged; };
    for (const auto& c : { SettingsCase { true, false, "|beep=1|silent=0" }, SettingsCase { false, true, "|beep=0|silent=1" } })
    {
        settings().beep = c.beep;
        settings().silent_mode = c.silent;
        auto state = install->newScan();
        // Shows up in the log as ignoreAll=1, so the line proves that the engine sees both the
        // scan's flags and the settings.
        state.ignoreAll = true;
        FakeScanFrontEnd answerer (juce::StringArray {});
        EXPECT_TRUE (checkFile (registry(), answerer, path, state));
        EXPECT_EQ (install->log.events ("scan").strings.getLast(),
                   "ClaimingEngine.dll|" + path + "|deleteAll=0|ignoreAll=1" + c.logged);
    }
    EXPECT_EQ (sound.count(), 0);   // the host does not beep for an engine's finding
}

// The engine deletes the file it finds and sets deleteAll in the state it was given. The next
// definition match in the same scan then goes as if the user had answered "Delete all".
TEST_F (FileVerdictTest, AnEngineAnsweringDeleteAllMakesLaterDefinitionMatchesGoWithoutAPrompt)
{
    useEngines ({ "DeleteAllEngine" });
    const auto engineFinding = cleanFile ("engine-finding.exe", "KX-ENGINE-DELETEALL");
    const auto known = knownFile ("known.exe", 50);
    auto state = install->newScan();

    FakeScanFrontEnd answerer (juce::StringArray {});
    bool first = false, second = false;
    {
        // The order is the point: the engine's finding must come first, as the flag it sets only
        // affects files checked after it.
        first = checkFile (registry(), answerer, engineFinding, state);
        second = checkFile (registry(), answerer, known, state);
    }

    EXPECT_TRUE (first);
    EXPECT_TRUE (second);
    EXPECT_TRUE (state.deleteAll);
    EXPECT_FALSE (juce::File (engineFinding).exists());
    EXPECT_FALSE (juce::File (known).exists());
    EXPECT_TRUE (answerer.asked.empty());
}

// The other way round: an answer given at a definitions prompt goes with the scan's
// state to every engine asked afterwards, and a prompt once answered for all is
// not shown again.
TEST_F (FileVerdictTest, AnAnswerForAllAtADefinitionsPromptReachesTheEnginesAskedLater)
{
    useEngines ({ "ClaimingEngine" });
    // "Delete" is the counter-check: it applies to one file, so the engine sees both flags at 0
    // and the later match is asked about again.
    struct Case { const char* answer; const char* logged; };
    for (const auto& c : { Case { "Delete all", "|deleteAll=1|ignoreAll=0" }, Case { "Ignore all", "|deleteAll=0|ignoreAll=1" },
                           Case { "Delete", "|deleteAll=0|ignoreAll=0" } })
    {
        SCOPED_TRACE (c.answer);
        const auto known = knownFile ("known.exe", 55);
        const auto claimed = cleanFile ("claimed.exe", "KX-ENGINE-CLAIM");
        const auto laterKnown = knownFile ("later.exe", 56);
        auto state = install->newScan();

        const bool forAll = juce::String (c.answer).endsWith ("all");
        // An answer for all must be enough for the whole scan. After a plain "Delete" the later
        // match needs an answer of its own, "Ignore", and so stays on disk.
        FakeScanFrontEnd answerer (forAll ? juce::StringArray { c.answer } : juce::StringArray { c.answer, "Ignore" });
        EXPECT_TRUE (checkFile (registry(), answerer, known, state));
        EXPECT_TRUE (checkFile (registry(), answerer, claimed, state));
        EXPECT_TRUE (checkFile (registry(), answerer, laterKnown, state));

        // The two known files match by definition and do not reach the engine, so the last entry
        // is the one for the claimed file.
        EXPECT_EQ (install->log.events ("scan").strings.getLast(),
                   "ClaimingEngine.dll|" + claimed + c.logged + "|beep=0|silent=0");
        EXPECT_EQ (answerer.asked.size(), forAll ? 1u : 2u);
        EXPECT_TRUE (juce::File (claimed).existsAsFile());   // the engine leaves what it claims
        // Of the three answers only "Delete all" removes the later match: "Ignore all" keeps it by
        // its flag, and after "Delete" its own prompt is answered with "Ignore".
        EXPECT_EQ (juce::File (laterKnown).existsAsFile(), juce::String (c.answer) != "Delete all");
        for (const auto* name : { "known.exe", "claimed.exe", "later.exe" })
            files.get().getChildFile (name).deleteFile();
    }
}

// Once the front end is closed (the program is ending), a verdict changes nothing: a
// known virus is still reported but not deleted, silent mode and "Delete all"
// included, and no engine is handed a file.
TEST_F (FileVerdictTest, AClosedFrontEndLeavesEveryFileAndAsksNoEngine)
{
    useEngines ({ "DeleteAllEngine" });
    // Each row switches on one of the two ways in which a match is otherwise deleted without a
    // prompt. A closed front end has to stop both.
    struct Case { const char* what; bool silent, deleteAll; };
    for (const auto& c : { Case { "silent mode", true, false }, Case { "Delete all", false, true } })
    {
        SCOPED_TRACE (c.what);
        settings().silent_mode = c.silent;
        const auto known = knownFile ("known.exe", 57);
        const auto engineFinding = cleanFile ("engine-finding.exe", "KX-ENGINE-DELETEALL");
        const auto scansBefore = install->log.events ("scan").size();
        auto state = install->newScan();
        state.deleteAll = c.deleteAll;

        FakeScanFrontEnd closed;
        closed.close();
        EXPECT_TRUE (checkFile (registry(), closed, known, state));
        // False because only the engine could have found this file and it is not asked. The known
        // file above needs no engine and is still reported.
        EXPECT_FALSE (checkFile (registry(), closed, engineFinding, state));
        EXPECT_TRUE (juce::File (known).existsAsFile());
        EXPECT_TRUE (juce::File (engineFinding).existsAsFile());
        EXPECT_EQ (install->log.events ("scan").size(), scansBefore);
        EXPECT_TRUE (closed.asked.empty());
        for (const auto* name : { "known.exe", "engine-finding.exe" })
            files.get().getChildFile (name).deleteFile();
    }
}

//==============================================================================
namespace
{
    // These digest a block in memory, so the expected values do not depend on a file that a test
    // changes or locks.
    juce::String sha1Of (const juce::MemoryBlock& b) { return Sha1::toHexString (Sha1::of (b.getData(), b.getSize())); }
    // JUCE writes the hex digits in lower case; upper case is the form in which the prompts are
    // expected to show the MD5.
    juce::String md5Of (const juce::MemoryBlock& b)  { return juce::MD5 (b.getData(), b.getSize()).toHexString().toUpperCase(); }
    // detailOf and digestsOf build the same layout, one from contents and one from a prompt, so
    // that a single comparison covers both digests and a failure prints them together.
    juce::String detailOf (const juce::MemoryBlock& b) { return "sha1 : " + sha1Of (b) + "\nmd5 : " + md5Of (b); }
    juce::String digestsOf (const FakeScanFrontEnd::Asked& prompt) { return "sha1 : " + prompt.sha1 + "\nmd5 : " + prompt.md5; }

    struct ChangeCase
    {
        const char* what;
        bool readAsVirus;
        // The enum has no name of its own; its values are reached through the struct, as
        // ChangeCase::rewritten.
        enum { rewritten, removed } change;
        juce::StringArray answers;
        bool infected;
        juce::StringArray titles;   // of the boxes seen, in order
        bool existsAfter;
    };

    // In the second row both boxes appear: the virus prompt comes from what was read, and the
    // "Delete" given there fails because the file is already gone. In the third row no box may
    // appear, although a known virus now lies on disk.
    const ChangeCase changeCases[] = {
        { "a virus rewritten clean before its verdict is still reported", true, ChangeCase::rewritten,
          { "Ignore" }, true, { "Virus Found!" }, true },
        { "a virus removed before its verdict is reported; deleting it fails", true, ChangeCase::removed,
          { "Delete", "OK" }, true, { "Virus Found!", "Error" }, false },
        { "a clean file turned into a virus before its verdict is clean", false, ChangeCase::rewritten,
          {}, false, {}, true },
    };
}

// The read-ahead has read the file when the scanner takes it; what happens to it on
// disk afterwards does not change the verdict, as a file may always change after it
// was hashed.
TEST_F (FileVerdictTest, AFileIsJudgedByWhatWasReadEvenWhenItChangesBeforeItsVerdict)
{
    const auto virus = contentOfSize (1500, "virus", 1), clean = contentOfSize (1500, "clean", 2);
    // Only the first contents are known. The digests are taken from memory, as neither version has
    // been written yet.
    install->definitions->addDefinition (sha1Of (virus), md5Of (virus), "Worm.Changed", false);

    for (const auto& c : changeCases)
    {
        SCOPED_TRACE (c.what);
        TempFolder scanned ("kx-scanned");
        const auto path = scanned.write ("file.exe", c.readAsVirus ? virus : clean).getFullPathName();

        ReadAhead ahead (scanned.get(), firstUndigestedFileSize, nullptr, nullptr);
        // The file has been read once next() hands it over, so the change below is certain to come
        // after the reading. Were it made earlier, the test would judge the new contents and prove
        // nothing.
        auto* read = ahead.next();
        ASSERT_NE (read, nullptr);
        ASSERT_EQ (read->path, path);

        if (c.change == ChangeCase::removed)
            ASSERT_TRUE (juce::File (path).deleteFile());
        else
            scanned.write ("file.exe", c.readAsVirus ? clean : virus);

        auto state = install->newScan();
        FakeScanFrontEnd answerer (c.answers);
        bool infected = false;
        {
            // Digesting and judging are separate steps, in this order. Even the hashing happens
            // after the change on disk, so it has to work on the contents kept in read->read and
            // must not open the file again.
            digestContents (read->read);
            infected = judgeDigestedFile (registry(), answerer, read->path, read->read, state);
        }

        EXPECT_EQ (infected, c.infected);
        juce::StringArray titles;
        // A virus prompt is told apart by its kind and given a fixed title here; other boxes bring
        // their own. This puts both sorts into one list whose order can be compared.
        for (const auto& box : answerer.asked)
            titles.add (box.kind == FakeScanFrontEnd::Kind::virusFound ? juce::String ("Virus Found!") : box.title);
        EXPECT_EQ (titles, c.titles);
        if (! answerer.asked.empty())
        {
            // Only the rows read as a virus show a prompt, so the expected digests are the
            // virus's, also where the file on disk now has the clean contents.
            EXPECT_EQ (digestsOf (answerer.asked[0]), detailOf (virus));   // the digests of what was read
        }
        if (answerer.asked.size() > 1)
        {
            EXPECT_EQ (answerer.asked[1].message, "Cannot remove " + path);
        }
        EXPECT_EQ (juce::File (path).existsAsFile(), c.existsAfter);
    }
}

namespace
{
    // What a definition can share with the file: both digests, both in the other letter case, only
    // the SHA-1, only the MD5, or nothing.
    enum class Definition { exactPair, lowerCasePair, sha1WithOtherMd5, md5UnderOtherName, none };

    struct Md5Case
    {
        const char* what;
        // before is added ahead of the reading, addedAfterRead between reading and judging.
        Definition before, addedAfterRead;
        bool infected;
    };

    // In the last two rows the definitions do not hold the right pair while the file is read. They
    // must still end infected, so the lookup has to use the definitions as they are at the verdict
    // and not as they were at the read.
    const Md5Case md5Cases[] = {
        { "the pair",                                        Definition::exactPair,         Definition::none,      true },
        { "the pair in lower case",                          Definition::lowerCasePair,     Definition::none,      true },
        { "the SHA-1 with another MD5",                      Definition::sha1WithOtherMd5,  Definition::none,      false },
        { "the MD5 under another name",                      Definition::md5UnderOtherName, Definition::none,      false },
        { "no definition",                                   Definition::none,              Definition::none,      false },
        { "the pair added between reading and judging",      Definition::none,              Definition::exactPair, true },
        { "the SHA-1's right MD5 added after a wrong one",   Definition::sha1WithOtherMd5,  Definition::exactPair, true },
    };
}

// The MD5 is taken only for a SHA-1 the definitions know, and then from the contents
// as read: the verdict and the prompt are the same as when both were always taken,
// also when a definition arrives while the file waits for its verdict.
TEST_F (FileVerdictTest, TheMd5DecidesWheneverTheSha1IsKnown)
{
    const auto contents = contentOfSize (4000, "sample", 3);
    const auto sha1 = sha1Of (contents), md5 = md5Of (contents);
    // Captures this and not the installation, so each call adds to the installation current at
    // that moment. That matters because the loop below replaces it for each row.
    const auto add = [this, &sha1, &md5] (Definition d)
    {
        switch (d)
        {
            case Definition::exactPair:         install->definitions->addDefinition (sha1, md5, "Sample", false); break;
            case Definition::lowerCasePair:     install->definitions->addDefinition (sha1.toLowerCase(), md5.toLowerCase(), "Sample", false); break;
            case Definition::sha1WithOtherMd5:  install->definitions->addDefinition (sha1, "0123456789ABCDEF0123456789ABCDEF", "Near", false); break;
            // The right MD5 under a SHA-1 that is not the file's: the MD5 alone must not make a
            // match.
            case Definition::md5UnderOtherName: install->definitions->addDefinition ("0123456789ABCDEF0123456789ABCDEF01234567", md5, "Other", false); break;
            case Definition::none:              break;
        }
    };

    for (const auto& c : md5Cases)
    {
        SCOPED_TRACE (c.what);
        // A new installation for each row, since definitions pile up: the exact pair from the
        // first row would otherwise turn the later rows that expect a clean result into matches.
        install = std::make_unique<Installation>();
        const auto path = files.write ("sample.exe", contents).getFullPathName();
        add (c.before);

        // Passed to the reading to hold the contents, and declared before read so that it outlives
        // it.
        OwnedContents store;
        auto read = readForVerdict (path, firstUndigestedFileSize, store);
        ASSERT_TRUE (read.has_value());
        // The new contents have the same size, 4000 bytes, so a second look at the size would not
        // reveal the change; only reading the file again would, and that would lose the match.
        files.write ("sample.exe", contentOfSize (4000, "changed", 4));   // only what was read counts
        add (c.addedAfterRead);

        auto state = install->newScan();
        FakeScanFrontEnd answerer (c.infected ? juce::StringArray ("Ignore") : juce::StringArray());
        bool infected = false;
        {
            digestContents (*read);
            infected = judgeDigestedFile (registry(), answerer, path, *read, state);
        }

        EXPECT_EQ (infected, c.infected);
        ASSERT_EQ (answerer.asked.size(), c.infected ? 1u : 0u);
        if (c.infected)
        {
            // The prompt shows the digests computed from the contents. In the lower-case row it
            // therefore still shows them in upper case, not as the definition spells them.
            EXPECT_EQ (digestsOf (answerer.asked[0]), "sha1 : " + sha1 + "\nmd5 : " + md5);
        }
    }
}

//==============================================================================
// A drive or folder scan judges only what really lies inside it: a link on the stick
// to a file elsewhere is neither reported, nor handed to the engines, nor deleted,
// though its target is a known virus. Links that stay inside are judged as ever.
TEST_F (FileVerdictTest, AScanJudgesNothingThatLiesOutsideItsScope)
{
    useEngines ({ "ClaimingEngine" });
    // Silent mode deletes a match without asking, so a link wrongly followed out of the stick
    // would cost the file elsewhere, which the checks below would notice.
    settings().silent_mode = true;
    TempFolder elsewhere ("kx-elsewhere");
    TempFolder stick ("kx-stick");

    const auto outsideVirus = elsewhere.write ("important.doc", contentOfSize (1000, "known", 70));
    // One definition serves three files: the two on the stick are written with the same size,
    // marker and seed, and so have the same contents and digests as this one.
    install->definitions->addDefinition (getFileSha1 (outsideVirus.getFullPathName()),
                                         getFileMd5 (outsideVirus.getFullPathName()), "Worm", false);
    // At 3000000 bytes this is too large to be digested, so the engine would be the only way to
    // find it. The claimed file below is small but unknown, and would reach the engine after its
    // digests failed to match.
    const auto outsideLarge = elsewhere.write ("large.bin", contentOfSize (3000000, "KX-ENGINE-CLAIM"));
    const auto outsideClaimed = elsewhere.write ("claimed.bin", contentOfSize (500, "KX-ENGINE-CLAIM"));
    const auto insideVirus = stick.write ("inside.exe", contentOfSize (1000, "known", 70));
    const auto insideTarget = stick.write ("sub/target.exe", contentOfSize (1000, "known", 70));
    ASSERT_TRUE (stick.link ("copy.lnk", outsideVirus));
    ASSERT_TRUE (stick.link ("large.lnk", outsideLarge));
    ASSERT_TRUE (stick.link ("claimed.lnk", outsideClaimed));
    ASSERT_TRUE (stick.link ("docs", elsewhere.get()));
    ASSERT_TRUE (stick.link ("inner.lnk", insideTarget));

    // gone is the file behind the name, with links already followed. It must have disappeared
    // exactly when the row is infected.
    struct Case { const char* name; juce::File gone; bool infected; };
    const Case cases[] = {
        { "copy.lnk",              outsideVirus, false },
        { "large.lnk",             outsideLarge, false },   // not for the engines either
        { "claimed.lnk",           outsideClaimed, false },
        { "docs\\important.doc",   outsideVirus, false },
        { "inside.exe",            insideVirus,  true },
        { "inner.lnk",             insideTarget, true },    // a link inside: what it reaches goes
    };

    const ScanScope scope (stick.get().getFullPathName());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto scansBefore = install->log.events ("scan").size();
        auto state = install->newScan();
        FakeScanFrontEnd answerer (juce::StringArray {});
        bool infected = false;
        infected = checkFile (registry(), answerer, stick.asRoot() + c.name, state, &scope);
        EXPECT_EQ (infected, c.infected);
        EXPECT_EQ (c.gone.existsAsFile(), ! c.infected);
        // Holds for all six rows for two reasons: what lies outside is dropped before the engines,
        // and what lies inside already matches a definition.
        EXPECT_EQ (install->log.events ("scan").size(), scansBefore);
    }

    // The single-file scan has no scope: it judges exactly the file it is given.
    settings().silent_mode = false;
    auto state = install->newScan();
    // With silent mode switched off just above, this reports the match without a prompt and leaves
    // the file. Silent mode wins over ignoreAll, so left on it would delete here.
    state.ignoreAll = true;
    FakeScanFrontEnd answerer (juce::StringArray {});
    EXPECT_TRUE (checkFile (registry(), answerer, stick.asRoot() + "copy.lnk", state));
    EXPECT_TRUE (outsideVirus.existsAsFile());
}

// The deletion looks again, on the handle that deletes, at where the file leads: one
// judged inside and swapped for a link to a file elsewhere while the prompt was open
// is not deleted, and the user is told.
TEST_F (FileVerdictTest, AFileSwappedForALinkOutsideBeforeItsDeletionIsNotDeleted)
{
    TempFolder elsewhere ("kx-elsewhere");
    TempFolder stick ("kx-stick");
    const auto victim = elsewhere.write ("important.doc", juce::String ("important"));
    const auto path = stick.write ("virus.exe", contentOfSize (1000, "known", 71)).getFullPathName();
    install->definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), "Worm", false);
    const ScanScope scope (stick.get().getFullPathName());
    auto state = install->newScan();

    bool swapped = false;
    // This front end answers through a function, called for each box with its number. It runs
    // while the prompt is open, after the verdict and before the deletion, which is the very
    // moment the swap has to hit.
    FakeScanFrontEnd answerer ([&] (const FakeScanFrontEnd::Asked&, int index) -> juce::String
    {
        if (index > 0)
            return "OK";
        // The swap is done once, on the first box. The real file must go before the link can take
        // its name.
        if (! swapped)
        {
            swapped = true;
            EXPECT_TRUE (juce::File (path).deleteFile());
            EXPECT_TRUE (stick.link ("virus.exe", victim));
        }
        return "Delete";
    });
    bool infected = false;
    // The file was inside the scope and known when it was read, so it is reported as infected
    // although its deletion is then refused.
    infected = checkFile (registry(), answerer, path, state, &scope);

    EXPECT_TRUE (infected);
    EXPECT_TRUE (victim.existsAsFile());
    ASSERT_EQ (answerer.asked.size(), 2u);
    EXPECT_EQ (answerer.asked[1].title, "Error");
    EXPECT_EQ (answerer.asked[1].message, "Cannot remove " + path);
}

// What the scoped deletion removes, by what the path really is when it is opened.
TEST_F (FileVerdictTest, AScopedDeletionRemovesOnlyFilesThatLieInside)
{
    TempFolder elsewhere ("kx-elsewhere");
    TempFolder stick ("kx-stick");
    const auto victim = elsewhere.write ("important.doc", juce::String ("important"));
    stick.write ("plain.exe", juce::String ("x"));
    const auto guarded = stick.write ("guarded.exe", juce::String ("x"));
    ASSERT_TRUE (SetFileAttributesW (guarded.getFullPathName().toWideCharPointer(),
                                     FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    stick.get().getChildFile ("folder.exe").createDirectory();
    ASSERT_TRUE (stick.link ("out.lnk", victim));
    // Beyond MAX_PATH, where Wine's GetFinalPathNameByHandleW gives up.
    const auto deepName = juce::String::repeatedString ("a-folder-with-a-long-name\\", 12) + "deep.exe";
    stick.write (deepName, juce::String ("x"));
    ASSERT_GT (stick.get().getChildFile (deepName).getFullPathName().length(), 300);
    const ScanScope scope (stick.get().getFullPathName());

    FakeScanFrontEnd noQuestions;
    struct Case { juce::String name; bool deleted; };
    for (const auto& c : { Case { "plain.exe", true }, Case { "guarded.exe", true }, Case { deepName, true },
                           Case { "out.lnk", false }, Case { "folder.exe", false }, Case { "missing.exe", false } })
    {
        SCOPED_TRACE (c.name);
        const auto file = stick.get().getChildFile (c.name);
        // Called directly, without a verdict before it, so the contents do not matter and the
        // outcome depends only on what the path leads to and whether that lies inside the scope.
        const auto result = deleteInfectedFile (*install->quarantine, noQuestions, file.getFullPathName(), &scope, {});
        EXPECT_EQ (result.outcome == DeletionResult::Outcome::deleted, c.deleted);
        // What was not deleted must still be there, the link itself included. The missing file is
        // the exception, as it is neither deleted nor present.
        EXPECT_EQ (file.exists(), ! c.deleted && c.name != "missing.exe");
    }
    EXPECT_TRUE (victim.existsAsFile());
    EXPECT_TRUE (stick.get().getChildFile ("folder.exe").isDirectory());
}

// A scan reads ahead of its verdicts, so a path may lead elsewhere by the time its file
// is judged. Where the file lies is asked of the handle it was read through: what was
// read through a link out of the stick is not judged, not handed to the engines and
// deletes nothing, even when an ordinary file has taken the link's place meanwhile;
// what was read inside is judged by what was read, and a link that took its place
// meanwhile is not followed by the deletion.
TEST_F (FileVerdictTest, AScanJudgesWhereTheFileItReadLiesNotWhereItsPathLeadsLater)
{
    useEngines ({ "ClaimingEngine" });
    settings().silent_mode = true;
    TempFolder elsewhere ("kx-elsewhere");
    const auto outsideVirus = elsewhere.write ("important.doc", contentOfSize (1000, "known", 80));
    const auto outsideClaimed = elsewhere.write ("claimed.doc", contentOfSize (500, "KX-ENGINE-CLAIM", 81));
    const auto virus = contentOfSize (1000, "known", 82);
    install->definitions->addDefinition (getFileSha1 (outsideVirus.getFullPathName()),
                                         getFileMd5 (outsideVirus.getFullPathName()), "Worm", false);
    install->definitions->addDefinition (sha1Of (virus), md5Of (virus), "Worm", false);

    // Named by what comes for what: linkForFile puts a link where a file was read, fileForLink a
    // file where a link was read.
    enum class Swap { linkForFile, fileForLink };
    struct Case { const char* what; const juce::File* target; Swap swap; bool infected; };
    // In the first two rows the reading went outside and the path now leads inside; in the last it
    // is the other way round. Asking the path at the time of the verdict would get all three
    // wrong.
    const Case cases[] = {
        { "a link to a virus elsewhere, then a file in its place",              &outsideVirus,   Swap::fileForLink, false },
        { "a link to a file an engine claims, then a file in its place",        &outsideClaimed, Swap::fileForLink, false },
        { "a virus on the stick, then a link to a virus elsewhere in its place", &outsideVirus,  Swap::linkForFile, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder stick ("kx-stick");
        const auto path = stick.get().getChildFile ("file.exe").getFullPathName();
        if (c.swap == Swap::fileForLink)
            ASSERT_TRUE (stick.link ("file.exe", *c.target));
        else
            stick.write ("file.exe", virus);
        const ScanScope scope (stick.get().getFullPathName());

        // The scope is known to the read-ahead already, yet a file read through a link to the
        // outside is still handed out under its path. Dropping it is left to the verdict.
        ReadAhead ahead (stick.get(), firstUndigestedFileSize, nullptr, &scope);
        auto* read = ahead.next();
        ASSERT_NE (read, nullptr);
        ASSERT_EQ (read->path, path);

        // Not in the definitions and without the engine's marker, so the new file gives no reason
        // of its own to be reported or deleted.
        const auto innocent = contentOfSize (1000, "innocent", 83);
        if (c.swap == Swap::fileForLink)
        {
            Links::remove (juce::File (path));
            stick.write ("file.exe", innocent);
        }
        else
        {
            // Renamed away: a file held open for reading can be, and its name reused.
            ASSERT_TRUE (juce::File (path).moveFileTo (stick.get().getChildFile ("moved.exe")));
            // The link's target is itself a known virus. A deletion that went by the path would
            // remove it, and the check on c.target below would fail.
            ASSERT_TRUE (stick.link ("file.exe", *c.target));
        }

        const auto scansBefore = install->log.events ("scan").size();
        auto state = install->newScan();
        FakeScanFrontEnd answerer (juce::StringArray {});
        bool infected = false;
        {
            digestContents (read->read);
            // The last row is infected through the contents read from the stick. Silent mode then
            // tries to delete by path, finds that the path now leads out of the scope, and leaves
            // the target alone.
            infected = judgeDigestedFile (registry(), answerer, read->path, read->read, state, &scope);
        }

        EXPECT_EQ (infected, c.infected);
        EXPECT_EQ (install->log.events ("scan").size(), scansBefore);   // the engine never saw the file
        EXPECT_TRUE (c.target->existsAsFile());   // nothing elsewhere is deleted
        if (c.swap == Swap::fileForLink)
        {
            juce::MemoryBlock now;
            // Comparing the contents shows more than that a file is there: it must be the one that
            // was put in the link's place, unchanged.
            EXPECT_TRUE (juce::File (path).loadFileAsData (now));
            EXPECT_TRUE (now == innocent);   // what took the link's place is left alone
        }
    }
}
