// Saving a data file in place through its companion, and finishing a save that was
// cut short, with real files under Wine.
#include "platform/UniqueHandle.h"
#include "settings/CompanionSave.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"
#include "settings/XmlFile.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
    // Byte for byte, without the line ends turned into CR LF.
    bool put (const juce::File& f, const juce::String& text) { return f.replaceWithText (text, false, false, "\n"); }

    // Shorter than newText, so that saving the two in turn covers a file that grows and one that
    // shrinks.
    const char* const oldText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<kestrix>\n  <config beep=\"n\"/>\n</kestrix>\n";
    const char* const newText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<kestrix>\n  <config beep=\"y\" silent_mode=\"y\"/>\n</kestrix>\n";

    // Gives a test its own folder and the paths of a data file and its companion. Neither file is
    // made here: whether the companion exists decides how a save works, so the tests create it
    // themselves.
    class CompanionSaveTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-companion-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            file = folder.getChildFile ("config.xml");
            companion = CompanionSave::companionOf (file);
        }
        // Windows does not delete a file that is held open without delete sharing, so the handles
        // a test opens must be closed by the end of its body.
        void TearDown() override { folder.deleteRecursively(); }

        // The length leaves out the terminating zero, which must not end up in the file.
        bool save (const char* text) { return XmlFile::write (text, strlen (text), file); }

        juce::File folder, file, companion;
    };
}

TEST_F (CompanionSaveTest, AFileWithACompanionIsRewrittenInPlaceAndTheCompanionEmptied)
{
    ASSERT_TRUE (put (file, oldText));
    EXPECT_EQ (companion.getFullPathName(), file.getFullPathName() + ".saving");
    // The existence of the companion alone sets up saving in place: the answer changes once an
    // empty one is created.
    EXPECT_FALSE (CompanionSave::isSetUpFor (file));
    ASSERT_TRUE (companion.create());
    EXPECT_TRUE (CompanionSave::isSetUpFor (file));

    // The same file, not a replacement: its identity (and with it its rights) stays.
    BY_HANDLE_FILE_INFORMATION before {}, after {};
    {
        // Asking for no access rights is enough to read the file's identity. The handle closes
        // with this block, before the save needs the file.
        const UniqueHandle h (CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE (GetFileInformationByHandle (h.get(), &before));
    }
    ASSERT_TRUE (save (newText));
    {
        const UniqueHandle h (CreateFileW (file.getFullPathName().toWideCharPointer(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE (GetFileInformationByHandle (h.get(), &after));
    }
    // The two halves together identify the file on its volume. A save that wrote a temporary file
    // and renamed it over this one would give another number.
    EXPECT_EQ (before.nFileIndexLow, after.nFileIndexLow);
    EXPECT_EQ (before.nFileIndexHigh, after.nFileIndexHigh);
    EXPECT_EQ (file.loadFileAsString(), juce::String (newText));
    // An empty companion means that no save is pending. It stays in the folder, so the next save
    // goes in place too.
    EXPECT_EQ (companion.getSize(), 0);
    // A shorter text leaves nothing of the longer one behind.
    ASSERT_TRUE (save (oldText));
    EXPECT_EQ (file.loadFileAsString(), juce::String (oldText));
    // The two are config.xml and its companion.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "nothing else was made";
}

TEST_F (CompanionSaveTest, AFileThatCannotBeOpenedKeepsItsOldTextAndTheSaveFails)
{
    ASSERT_TRUE (put (file, oldText));
    ASSERT_TRUE (companion.create());
    {
        // Sharing nothing keeps the save from opening the file until this block ends. The
        // companion is free, so the new text still gets that far.
        const UniqueHandle held (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE (held);
        EXPECT_FALSE (save (newText));
    }
    EXPECT_EQ (file.loadFileAsString(), juce::String (oldText));
    // The whole new text waits in the companion, but a file that parses is never
    // replaced by it.
    EXPECT_FALSE (CompanionSave::recover (file));
    EXPECT_EQ (file.loadFileAsString(), juce::String (oldText));

    // A companion that another writer holds makes this one fail without touching the file.
    const UniqueHandle busy (CreateFileW (companion.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE (busy);
    // The file itself is free again by now, so this failure can only come from the companion,
    // which the open handle shares for reading but not for writing.
    EXPECT_FALSE (save (newText));
    EXPECT_EQ (file.loadFileAsString(), juce::String (oldText));
}

// Each way a save in place can be cut short, and what the next start reads.
TEST_F (CompanionSaveTest, AStartFinishesASaveCutShortAndLeavesEverythingElse)
{
    // Cut at 60 characters, the text ends right after "<config "; cut at 70, it ends one letter
    // into the second attribute. Neither piece parses, so both stand for a write that stopped
    // halfway.
    const juce::String whole (newText);
    struct Case
    {
        const char* what;
        juce::String fileText;        // null: no file
        juce::String companionText;
        bool recovers;
        juce::String readBack;
    };
    // Recovery needs a file that exists but does not parse and a companion that does. If either
    // part is missing, both stay as they are: a whole file wins over a whole companion, and a
    // missing file is not created.
    const Case cases[] = {
        { "file emptied, companion whole", "", whole, true, whole },
        { "file cut short, companion whole", whole.substring (0, 60), whole, true, whole },
        { "file whole, companion whole", oldText, whole, false, oldText },
        { "file whole, companion cut short", oldText, whole.substring (0, 60), false, oldText },
        { "file cut short, companion cut short", whole.substring (0, 60), whole.substring (0, 70), false, whole.substring (0, 60) },
        { "file cut short, companion empty", whole.substring (0, 60), "", false, whole.substring (0, 60) },
        { "no file, companion whole", {}, whole, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The file of the previous row has to go, or the row without a file would find it.
        file.deleteFile();
        // An empty text and a null one look the same to isNotEmpty, so the row's name tells the
        // emptied file, which must exist with no bytes, from the missing one.
        if (c.fileText.isNotEmpty() || juce::String (c.what).startsWith ("file emptied"))
        {
            ASSERT_TRUE (put (file, c.fileText));
        }
        ASSERT_TRUE (put (companion, c.companionText));

        EXPECT_EQ (CompanionSave::recover (file), c.recovers);
        // A missing file is read as an empty string here, which equals the null text of the last
        // row.
        EXPECT_EQ (file.existsAsFile() ? file.loadFileAsString() : juce::String(), c.readBack);
        if (c.recovers)
        {
            EXPECT_EQ (companion.getSize(), 0);
        }
    }
}

// The stores finish an interrupted save before they read.
TEST_F (CompanionSaveTest, TheStoresReadWhatAnInterruptedSaveWasWriting)
{
    // The first 50 characters end just after the opening "<kestrix>" line, before the config
    // element. Both settings can therefore only come from the companion.
    ASSERT_TRUE (put (file, juce::String (newText).substring (0, 50)));
    ASSERT_TRUE (put (companion, newText));
    ConfigStore store (folder.getFullPathName());
    EXPECT_TRUE (store.beep);
    EXPECT_TRUE (store.silent_mode);

    const auto definitions = folder.getChildFile ("definitions.xml");
    const juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<definitions>\n"
                             "  <3C363836CF4E16666669A25DA280A1865C2D2874 md5=\"5EB63BBBE01EEED093CB22BB8F5ACDC3\" risk=\"virus\" custom=\"true\"/>\n"
                             "</definitions>\n");
    // Cut at 80, the text stops 23 digits into the 40-digit element name, so the file alone gives
    // no definition.
    ASSERT_TRUE (put (definitions, text.substring (0, 80)));
    ASSERT_TRUE (put (CompanionSave::companionOf (definitions), text));
    DefinitionDatabase database (definitions);
    EXPECT_EQ (database.getNumDefinitions(), 1);
    EXPECT_TRUE (database.isSaved ("3C363836CF4E16666669A25DA280A1865C2D2874", "5EB63BBBE01EEED093CB22BB8F5ACDC3"));
    // Recovery also rewrites the file on disk; it does not just load the companion's text into
    // memory.
    EXPECT_EQ (definitions.loadFileAsString(), text);
}
