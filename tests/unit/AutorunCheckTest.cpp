// The autorun.inf decisions, against a front end without windows: which questions
// come in which order with which texts, and what each answer makes a definition or
// deletes. The real boxes are PromptScreenTest's.
#include "FakeScanFrontEnd.h"
#include "VerdictTestSupport.h"
#include "scanning/AutorunCheck.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"

using namespace VerdictTestSupport;
using TestSupport::FakeScanFrontEnd;

namespace
{
    const char* const programTitle = "Autorun File Found!";
    const char* const autorunTitle = "Autorun.inf File Found!";

    juce::String programMessage (const juce::String& root, const juce::String& value, const char* keyName)
    {
        return "Kestrix has detected following autorun program on your " + root + " drive!\n\n" + root + value
             + "\n\nIt linked with " + keyName
             + " of autorun.inf file. It is recomended to treat above file as a virus. Do you want to treat it as virus?";
    }

    juce::String autorunMessage (const juce::String& root)
    {
        return "Kestrix has detected autorun.inf file on your " + root
             + " drive!\n It is recomended to delete that file. Do you want to delete it?";
    }
}

class AutorunInspectorTest : public ::testing::Test
{
protected:
    ConfigStore& settings() { return *install.settings; }
    DefinitionDatabase& definitions() { return *install.definitions; }

    juce::String root() const { return drive.asRoot(); }
    juce::String autorunPath() const { return root() + "autorun.inf"; }

    void writeAutorun (const juce::String& body) { drive.write ("autorun.inf", "[autorun]\r\n" + body); }

    juce::String program (const juce::String& name, int seed, size_t size = 2000)
    {
        return drive.write (name, contentOfSize (size, "MZ", seed)).getFullPathName();
    }

    bool isDefinition (const juce::String& path)
    {
        return definitions().containsDefinition (getFileSha1 (path), getFileMd5 (path));
    }

    // inspectAutorun with the questions answered in order.
    std::vector<FakeScanFrontEnd::Asked> inspect (const juce::StringArray& answers)
    {
        FakeScanFrontEnd answerer (answers);
        inspectAutorun (install.getRegistry(), answerer, root());
        return answerer.asked;
    }

    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    Installation install;
    TempFolder elsewhere { "kx-elsewhere" };   // before the drive: its links go first
    TempFolder drive { "kx-drive" };
};

TEST_F (AutorunInspectorTest, OffersEachLinkedProgramThenTheAutorunFile)
{
    settings().beep = true;
    const auto opened = program ("setup.exe", 1);
    const auto shellOpened = program ("menu\\open.exe", 2);
    const auto explored = program ("explore.exe", 3);
    writeAutorun ("open=setup.exe\r\nshell\\open\\Command=menu\\open.exe\r\nshell\\explore\\Command=explore.exe\r\n");

    const auto boxes = inspect ({ "Yes", "No", "Yes", "No" });

    ASSERT_EQ (boxes.size(), 4u);
    EXPECT_EQ (boxes[0].message, programMessage (root(), "setup.exe", "open key"));
    EXPECT_EQ (boxes[1].message, programMessage (root(), "menu\\open.exe", "shell menu open key"));
    EXPECT_EQ (boxes[2].message, programMessage (root(), "explore.exe", "shell menu explore key"));
    EXPECT_EQ (boxes[3].message, autorunMessage (root()));
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (boxes[(size_t) i].title, i < 3 ? programTitle : autorunTitle) << i;
        EXPECT_EQ (boxes[(size_t) i].kind, FakeScanFrontEnd::Kind::yesNo) << i;
    }

    // "Yes" makes a custom definition with the risk "virus"; the program stays.
    EXPECT_TRUE (isDefinition (opened));
    EXPECT_FALSE (isDefinition (shellOpened));
    EXPECT_TRUE (isDefinition (explored));
    EXPECT_EQ (definitions().getRisk (getFileSha1 (opened), getFileMd5 (opened)), "virus");
    EXPECT_TRUE (juce::File (opened).existsAsFile());
    EXPECT_TRUE (juce::File (autorunPath()).existsAsFile());   // answered "No"
    EXPECT_EQ (sound.count(), 6);                               // two tones per new program

    // Written at once, as a custom definition.
    const auto saved = juce::parseXML (install.folder.get().getChildFile ("definitions.xml"));
    ASSERT_NE (saved, nullptr);
    auto* written = saved->getChildByName (getFileSha1 (explored));
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("md5"), getFileMd5 (explored));
    EXPECT_EQ (written->getStringAttribute ("custom"), "true");
}

// "No" keeps the program out of the definitions, so the file walk does not flag it.
TEST_F (AutorunInspectorTest, ANoKeepsTheProgramOutOfTheDefinitions)
{
    const auto linked = program ("run.exe", 4);
    writeAutorun ("open=run.exe\r\n");

    EXPECT_EQ (inspect ({ "No", "No" }).size(), 2u);
    EXPECT_FALSE (isDefinition (linked));
    auto state = install.newScan();
    FakeScanFrontEnd noQuestions;
    EXPECT_FALSE (checkFile (install.getRegistry(), noQuestions, linked, state));
}

TEST_F (AutorunInspectorTest, TheSameProgramUnderTwoKeysIsOfferedOnce)
{
    const auto linked = program ("twice.exe", 5);
    writeAutorun ("open=twice.exe\r\nshell\\open\\Command=twice.exe\r\n");

    const auto boxes = inspect ({ "Yes", "No" });
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[0].message, programMessage (root(), "twice.exe", "open key"));
    EXPECT_EQ (boxes[1].title, autorunTitle);
    EXPECT_TRUE (isDefinition (linked));
}

TEST_F (AutorunInspectorTest, AKnownProgramMakesNoSoundAndNoPrompt)
{
    settings().beep = true;
    const auto linked = program ("known.exe", 6);
    definitions().addDefinition (getFileSha1 (linked), getFileMd5 (linked), "Worm", false);
    writeAutorun ("shell\\explore\\Command=known.exe\r\n");

    const auto boxes = inspect ({ "No" });
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0].title, autorunTitle);
    EXPECT_EQ (sound.count(), 0);
    EXPECT_EQ (definitions().getNumDefinitions(), 1);
}

TEST_F (AutorunInspectorTest, SilentModeAddsTheProgramsAndDeletesTheAutorunFileWithoutBoxes)
{
    settings().beep = true;
    settings().silent_mode = true;
    const auto first = program ("a.exe", 7);
    const auto second = program ("b.exe", 8);
    writeAutorun ("open=a.exe\r\nshell\\open\\Command=b.exe\r\n");
    SetFileAttributesW (autorunPath().toWideCharPointer(),
                        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    EXPECT_TRUE (inspect ({}).empty());
    EXPECT_TRUE (isDefinition (first));
    EXPECT_TRUE (isDefinition (second));
    EXPECT_FALSE (juce::File (autorunPath()).exists());
    EXPECT_EQ (sound.count(), 4);
}

TEST_F (AutorunInspectorTest, AFailedDeletionOfTheAutorunFileIsReportedUnlessSilent)
{
    FailingDeletion failing (autorunPath());
    FileOps::ScopedFake fileOpsFake (failing);

    for (const bool silent : { false, true })
    {
        SCOPED_TRACE (silent ? "silent" : "asking");
        settings().silent_mode = silent;
        writeAutorun ("open=none.exe\r\n");

        const auto boxes = inspect (silent ? juce::StringArray {} : juce::StringArray { "Yes", "OK" });
        ASSERT_EQ (boxes.size(), silent ? 0u : 2u);
        if (! silent)
        {
            EXPECT_EQ (boxes[1].title, "Error");
            EXPECT_EQ (boxes[1].message, "Cannot remove " + autorunPath());
            EXPECT_EQ (boxes[1].icon, ScanFrontEnd::BoxIcon::warning);
            EXPECT_EQ (boxes[1].button, "OK");
        }
        EXPECT_TRUE (juce::File (autorunPath()).existsAsFile());
    }
}

// No entry names a usable file, and the autorun file is still offered.
TEST_F (AutorunInspectorTest, ValuesThatNameNoUsableFileAreSkipped)
{
    struct Case { const char* name; juce::String value; size_t size; };
    const Case cases[] = {
        { "arguments",              "tool.exe /s",       2000 },
        { "quoted with arguments",  "\"tool.exe\" /s",   2000 },
        { "empty file",             "tool.exe",          0 },
        { "3000000 bytes",          "tool.exe",          3000000 },
        { "a folder",               "folder",            0 },
        { "missing",                "missing.exe",       0 },
        { "empty value",            "",                  0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        drive.write ("tool.exe", contentOfSize (c.size, "MZ", 9));
        juce::File (root() + "folder").createDirectory();
        writeAutorun ("open=" + c.value + "\r\n");   // the other two keys are missing: "null"

        const auto boxes = inspect ({ "Yes" });
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (boxes[0].title, autorunTitle);
        EXPECT_EQ (boxes[0].message, autorunMessage (root()));
        EXPECT_FALSE (juce::File (autorunPath()).exists());   // "Yes" deleted it
        EXPECT_EQ (definitions().getNumDefinitions(), 0);
    }
}

// Sizes just inside the limits are examined.
TEST_F (AutorunInspectorTest, ProgramsJustInsideTheSizeLimitsAreOffered)
{
    for (const size_t size : { (size_t) 1, (size_t) 2999999 })
    {
        SCOPED_TRACE ((int) size);
        const auto linked = drive.write ("edge.exe", contentOfSize (size, "M", (int) size % 97)).getFullPathName();
        writeAutorun ("open=edge.exe\r\n");
        const auto boxes = inspect ({ "Yes", "No" });
        ASSERT_EQ (boxes.size(), 2u);
        EXPECT_EQ (boxes[0].title, programTitle);
        EXPECT_TRUE (isDefinition (linked));
    }
}

// GetPrivateProfileString itself takes off quotes that enclose the whole value, so
// such a value names the program inside them.
TEST_F (AutorunInspectorTest, AWhollyQuotedValueNamesTheProgramInsideTheQuotes)
{
    const auto linked = program ("quoted.exe", 10);
    writeAutorun ("open=\"quoted.exe\"\r\n");

    const auto boxes = inspect ({ "Yes", "No" });
    ASSERT_EQ (boxes.size(), 2u);
    EXPECT_EQ (boxes[0].message, programMessage (root(), "quoted.exe", "open key"));
    EXPECT_TRUE (isDefinition (linked));
}

TEST_F (AutorunInspectorTest, AFolderNamedAutorunInfIsNeitherInspectedNorOffered)
{
    program ("setup.exe", 11);
    juce::File (autorunPath()).createDirectory();
    juce::File (autorunPath()).getChildFile ("open").replaceWithText ("setup.exe");

    EXPECT_TRUE (inspect ({}).empty());
    EXPECT_TRUE (juce::File (autorunPath()).isDirectory());
    EXPECT_EQ (definitions().getNumDefinitions(), 0);
}

TEST_F (AutorunInspectorTest, NoAutorunFileShowsNothing)
{
    EXPECT_TRUE (inspect ({}).empty());
}

// A linked program that cannot be read stops everything: the later keys are not
// read and the autorun file is neither offered nor deleted, even in silent mode.
TEST_F (AutorunInspectorTest, AnUnreadableProgramEndsTheInspection)
{
    settings().beep = true;
    const auto locked = program ("locked.exe", 12);
    const auto later = program ("later.exe", 13);
    writeAutorun ("open=locked.exe\r\nshell\\open\\Command=later.exe\r\n");

    HANDLE holder = CreateFileW (locked.toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE (holder, INVALID_HANDLE_VALUE);
    EXPECT_EQ (getFileSha1 (locked), "NULL") << "the file is not held against reading";

    for (const bool silent : { false, true })
    {
        SCOPED_TRACE (silent ? "silent" : "asking");
        settings().silent_mode = silent;
        EXPECT_TRUE (inspect ({}).empty());
        EXPECT_FALSE (isDefinition (later));
        EXPECT_TRUE (juce::File (autorunPath()).existsAsFile());
    }
    CloseHandle (holder);
    EXPECT_EQ (sound.count(), 0);
}

TEST_F (AutorunInspectorTest, AProgramOutsideTheScannedFolderIsNeverOffered)
{
    // The "drive" here is a folder, as "-disk" may name one; its autorun.inf points out of it.
    const auto outside = drive.get().getSiblingFile (drive.get().getFileName() + "-outside.exe");
    outside.replaceWithData (contentOfSize (2000, "MZ", 7).getData(), 2000);
    const auto inside = program ("tools/inside.exe", 8);
    writeAutorun ("open=..\\" + outside.getFileName() + "\r\nshell\\open\\Command=tools\\..\\tools\\inside.exe\r\n");

    const auto seen = inspect ({ "Yes", "No" });
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_EQ (seen[0].message, programMessage (root(), "tools\\..\\tools\\inside.exe", "shell menu open key"));
    EXPECT_EQ (seen[1].title, autorunTitle);
    EXPECT_FALSE (isDefinition (outside.getFullPathName()));
    EXPECT_TRUE (isDefinition (inside));
    outside.deleteFile();
}

// A value that leads out of the drive, by climbing or through a link, is passed over
// like one that names no file; the inspection goes on with the next key and the
// autorun file is still offered. Device names and prefixed paths name nothing usable.
TEST_F (AutorunInspectorTest, ValuesLeadingOutOfTheDriveAreSkippedAndTheInspectionGoesOn)
{
    const auto outsideProgram = elsewhere.write ("outside.exe", contentOfSize (2000, "MZ", 20));
    ASSERT_TRUE (drive.link ("link", elsewhere.get()));
    ASSERT_TRUE (drive.link ("program.lnk", outsideProgram));
    const auto later = program ("setup.exe", 21);

    // From the drive up to the top of its volume, then down to the outside program.
    juce::String climb;
    for (int i = 0; i < 40; ++i)
        climb += "..\\";
    climb += outsideProgram.getFullPathName().fromFirstOccurrenceOf (":\\", false, false);

    const juce::String values[] = {
        climb,
        "link\\outside.exe",
        "program.lnk",
        "\\\\?\\" + outsideProgram.getFullPathName(),
        "\\\\.\\" + outsideProgram.getFullPathName(),
        "CON",
        "NUL",
        "\\\\.\\C:",
        juce::String::repeatedString ("d\\", 200) + "setup.exe",   // cut at 259 characters
    };

    for (const auto& value : values)
    {
        SCOPED_TRACE (value);
        writeAutorun ("open=" + value + "\r\nshell\\open\\Command=setup.exe\r\n");

        const auto boxes = inspect ({ "No", "No" });
        ASSERT_EQ (boxes.size(), 2u);
        EXPECT_EQ (boxes[0].message, programMessage (root(), "setup.exe", "shell menu open key"));
        EXPECT_EQ (boxes[1].title, autorunTitle);
        EXPECT_FALSE (isDefinition (outsideProgram.getFullPathName()));
    }
    EXPECT_TRUE (outsideProgram.existsAsFile());
    EXPECT_FALSE (isDefinition (later));
}

// An autorun.inf that is a link to a file elsewhere is not the drive's: it is neither
// read nor offered, and never deleted, silent mode or not.
TEST_F (AutorunInspectorTest, AnAutorunFileLeadingOutOfTheDriveIsNeitherReadNorDeleted)
{
    const auto settingsFile = elsewhere.write ("settings.ini", juce::String ("[autorun]\r\nopen=setup.exe\r\n"));
    const auto linked = program ("setup.exe", 22);
    ASSERT_TRUE (drive.link ("autorun.inf", settingsFile));

    for (const bool silent : { false, true })
    {
        SCOPED_TRACE (silent ? "silent" : "asking");
        settings().silent_mode = silent;
        EXPECT_TRUE (inspect ({}).empty());
        EXPECT_TRUE (settingsFile.existsAsFile());
        EXPECT_FALSE (isDefinition (linked));
    }
}
