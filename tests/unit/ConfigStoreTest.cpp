/*
 * Writes config.xml into a fresh folder, has ConfigStore read it, and checks the eight on/off
 * settings; then changes fields, saves, and examines the result as XML, as bytes or through a
 * second store. The store reads in its constructor, so the file must be in place before the store
 * is made. Assigning a field changes memory only, and save() takes it to disk. A table ties
 * attribute names to fields, so that loops can check the whole set after any single change.
 */
#include "platform/UniqueHandle.h"
#include "settings/ConfigStore.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
    // The pointer to member lets a loop reach the setting of any store as store.*s.field. The
    // fields are atomics, which cannot be copied, so their values are taken with load().
    struct Setting
    {
        const char* attribute;
        std::atomic<bool> ConfigStore::*field;
    };

    // The attributes in the order the store writes missing ones.
    const Setting settings[] = {
        { "autorun_identification", &ConfigStore::autorun_identification },
        { "automatic_scan", &ConfigStore::automatic_scan },
        { "drive_open", &ConfigStore::drive_open },
        { "scan_on_start", &ConfigStore::scan_on_start },
        { "silent_mode", &ConfigStore::silent_mode },
        { "icon_changed", &ConfigStore::icon_changed },
        { "beep", &ConfigStore::beep },
        { "ext_engines", &ConfigStore::ext_engines },
    };

    // Provides an empty folder and the path of a config.xml in it. The file is not created here,
    // since its absence is one of the cases.
    class ConfigStoreTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-config-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            file = folder.getChildFile ("config.xml");
        }

        void TearDown() override { folder.deleteRecursively(); }

        // A failed assertion in here ends only this helper; the calling test goes on.
        void writeConfig (const juce::String& text) { ASSERT_TRUE (file.replaceWithText (text)); }

        juce::String folderText() const { return folder.getFullPathName(); }

        // Compares raw bytes, so that a change of line ends or encoding shows as well. A missing
        // file gives an empty block.
        static juce::MemoryBlock bytesOf (const juce::File& f)
        {
            juce::MemoryBlock block;
            f.loadFileAsData (block);
            return block;
        }

        juce::File folder, file;
    };
}

TEST_F (ConfigStoreTest, OnlyYInEitherCaseTurnsASettingOn)
{
    // Only the single letter counts: "yes" and " y" contain it and still read as off.
    const std::pair<const char*, bool> values[] = {
        { "y", true }, { "Y", true }, { "n", false }, { "N", false }, { "yes", false }, { "1", false },
        { "true", false }, { "", false }, { " y", false }, { "on", false },
    };

    for (const auto& [value, on] : values)
    {
        writeConfig ("<settings><config beep=\"" + juce::String (value) + "\"/></settings>");
        ConfigStore store (folderText());
        EXPECT_EQ (store.beep.load(), on) << '"' << value << '"';
    }
}

TEST_F (ConfigStoreTest, EachAttributeFeedsItsOwnSetting)
{
    // A pass turns one attribute on and then checks all eight settings, so two swapped names would
    // show up. The "other" element placed before "config" has beep on as a trap: in the seven
    // passes that set something else, beep must stay off.
    for (const auto& s : settings)
    {
        // Any document element name will do; only the "config" child is read.
        writeConfig ("<?xml version=\"1.0\"?>\n<Whatever-Root><other beep=\"y\"/><config "
                     + juce::String (s.attribute) + "=\"y\"/></Whatever-Root>");
        ConfigStore store (folderText());
        // The addresses are equal only for the setting this pass wrote, the one expected to be on.
        for (const auto& t : settings)
            EXPECT_EQ ((store.*t.field).load(), &t == &s) << "file sets " << s.attribute << ", checking " << t.attribute;
    }
}

TEST_F (ConfigStoreTest, UnusableFileReadsAllOffAndSaveMakesAReadableOne)
{
    struct StartCase { const char* what; const char* content; };   // null content: no file
    const StartCase starts[] = {
        { "missing file", nullptr },
        { "not well-formed", "<kestrix><config beep=\"y\"" },
        { "empty", "" },
        { "no config child", "<kestrix><configuration beep=\"y\"/><keep me=\"1\"/></kestrix>" },
    };

    // The row without a config child must stay last, because the checks after the loop examine the
    // file it leaves behind.
    for (const auto& start : starts)
    {
        file.deleteFile();
        if (start.content != nullptr)
            writeConfig (start.content);

        {
            ConfigStore store (folderText());
            for (const auto& s : settings)
                EXPECT_FALSE ((store.*s.field).load()) << start.what << ": " << s.attribute;
            store.drive_open = true;
            store.beep = true;
            store.save();
        }

        const auto root = juce::XmlDocument::parse (file);
        ASSERT_NE (root, nullptr) << start.what;
        const auto* config = root->getChildByName ("config");
        ASSERT_NE (config, nullptr) << start.what;
        // A save writes the full set of eight, not just the two that were changed.
        EXPECT_EQ (config->getNumAttributes(), 8) << start.what;

        ConfigStore reread (folderText());
        for (const auto& s : settings)
            EXPECT_EQ ((reread.*s.field).load(), juce::String (s.attribute) == "drive_open" || juce::String (s.attribute) == "beep")
                << start.what << ": " << s.attribute;
    }

    // What a file without a "config" child held is kept beside the new one.
    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    EXPECT_NE (root->getChildByName ("keep"), nullptr);
    EXPECT_NE (root->getChildByName ("configuration"), nullptr);
}

TEST_F (ConfigStoreTest, SaveKeepsWhatItDoesNotKnowAndAppendsMissingAttributes)
{
    // The config element stands between two unknown siblings and has an unknown attribute between
    // known ones, so both the order and the foreign content can be checked after a save.
    writeConfig ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                 "<prefs version=\"3\">\n"
                 "  <before a=\"b\"><deep text=\"x\"/></before>\n"
                 "  <config beep=\"y\" colour=\"blue\" automatic_scan=\"n\"/>\n"
                 "  <after/>\n"
                 "</prefs>\n");
    {
        ConfigStore store (folderText());
        EXPECT_TRUE (store.beep.load());
        store.beep = false;
        store.automatic_scan = true;
        store.ext_engines = true;
        store.save();
    }

    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getTagName(), "prefs");
    EXPECT_EQ (root->getStringAttribute ("version"), "3");
    ASSERT_EQ (root->getNumChildElements(), 3);
    EXPECT_EQ (root->getChildElement (0)->getTagName(), "before");
    ASSERT_NE (root->getChildElement (0)->getChildByName ("deep"), nullptr);
    EXPECT_EQ (root->getChildElement (0)->getChildByName ("deep")->getStringAttribute ("text"), "x");
    // Index 2 shows that config was updated where it stood. Had it been removed and appended,
    // "after" would have moved up to 1.
    EXPECT_EQ (root->getChildElement (2)->getTagName(), "after");

    // Attributes that were there keep their place; missing ones follow in the store's order.
    const auto* config = root->getChildElement (1);
    // The first three were in the file. The other six follow in the order of the settings table,
    // with automatic_scan and beep passed over because they already have a place.
    const std::pair<const char*, const char*> expected[] = {
        { "beep", "n" }, { "colour", "blue" }, { "automatic_scan", "y" },
        { "autorun_identification", "n" }, { "drive_open", "n" }, { "scan_on_start", "n" },
        { "silent_mode", "n" }, { "icon_changed", "n" }, { "ext_engines", "y" },
    };
    ASSERT_EQ (config->getNumAttributes(), (int) std::size (expected));
    for (int i = 0; i < config->getNumAttributes(); ++i)
    {
        EXPECT_EQ (config->getAttributeName (i), expected[i].first) << i;
        EXPECT_EQ (config->getAttributeValue (i), expected[i].second) << i;
    }
}

TEST_F (ConfigStoreTest, FailedSaveLeavesTheOldFileWhole)
{
    writeConfig ("<kestrix><config beep=\"y\"/></kestrix>");
    const auto before = bytesOf (file);
    ConfigStore store (folderText());
    store.beep = false;

    {
        // Sharing nothing, this handle keeps the save from replacing or opening the file. It must
        // be closed before the bytes are read again below.
        const UniqueHandle held (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE (held);
        store.save();
    }

    EXPECT_TRUE (bytesOf (file) == before);
    // One entry means config.xml alone, which also rules out a copy put aside.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary file left behind";
}

TEST_F (ConfigStoreTest, FilesLieInTheInstallationFolder)
{
    ConfigStore store (folderText());
    EXPECT_EQ (store.getConfigFile().getFullPathName(), folderText() + "\\config.xml");
    EXPECT_EQ (store.getFolderFile ("definitions.xml").getFullPathName(), folderText() + "\\definitions.xml");

    // No installation folder: the store starts all off and a save writes nowhere.
    ConfigStore nowhere ("null");
    EXPECT_FALSE (nowhere.beep.load());
    // "null" is not an absolute path, so there is no folder to write to, and the save has to
    // return without doing anything.
    nowhere.save();
    EXPECT_FALSE (nowhere.getConfigFile().exists());
}

TEST_F (ConfigStoreTest, BeepAndSilentModeAreTheFirstTwoBytes)
{
    writeConfig ("<kestrix><config/></kestrix>");
    ConfigStore store (folderText());
    // Reading through volatile makes the compiler fetch the bytes from memory anew after each
    // store.
    const auto* bytes = reinterpret_cast<const volatile unsigned char*> (&store);

    // The offsets follow from the order of declaration: a member placed before these two, or a
    // virtual function in the class, would move them and fail here.
    EXPECT_EQ (reinterpret_cast<const char*> (&store.beep) - reinterpret_cast<const char*> (&store), 0);
    EXPECT_EQ (reinterpret_cast<const char*> (&store.silent_mode) - reinterpret_cast<const char*> (&store), 1);

    // The four states change the bytes independently: beep on with silent mode off must give 1 and
    // 0, the reverse 0 and 1.
    const std::pair<bool, bool> states[] = { { true, false }, { false, true }, { true, true }, { false, false } };
    for (const auto& [beep, silent] : states)
    {
        store.beep = beep;
        store.silent_mode = silent;
        EXPECT_EQ (bytes[0], beep ? 1 : 0);
        EXPECT_EQ (bytes[1], silent ? 1 : 0);
    }
}

// Content that cannot be parsed is copied to a file beside config.xml before a save overwrites it.
// A file that parses but lacks the config element needs no copy, since the save keeps what it
// holds.
TEST_F (ConfigStoreTest, AFileThatDoesNotParseIsKeptBeforeItIsSaved)
{
    struct StartCase { const char* what; const char* content; bool kept; };   // null content: no file
    const StartCase starts[] = {
        { "not well-formed", "<kestrix><config beep=\"y\" colour=\"blue\"/>", true },
        { "nested too deeply", nullptr, true },
        { "missing file", nullptr, false },
        { "no config child", "<kestrix><other/></kestrix>", false },
    };

    for (const auto& start : starts)
    {
        // Starting from an empty folder keeps the copies of an earlier row out of the count.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        // Two rows have null content, and their kept flag tells them apart: with it, a text of
        // 10000 nested elements is built here; without it, no file is written.
        if (start.content != nullptr)
            writeConfig (start.content);
        else if (start.kept)
            writeConfig ("<kestrix>" + juce::String::repeatedString ("<b>", 10000) + "</kestrix>");
        const auto before = bytesOf (file);

        {
            ConfigStore store (folderText());
            EXPECT_FALSE (store.beep.load()) << start.what;
            store.beep = true;
            store.save();
            // The second save finds the readable file the first one wrote, so it must not add
            // another copy.
            store.save();
        }

        // The end of the copy's name varies, hence the pattern.
        const auto kept = folder.findChildFiles (juce::File::findFiles, false, "config.xml.unreadable-*");
        ASSERT_EQ (kept.size(), start.kept ? 1 : 0) << start.what;   // once, not at every save
        if (start.kept)
        {
            EXPECT_TRUE (bytesOf (kept[0]) == before) << start.what;
        }

        // Keeping the old content aside must not stop the new settings from being written.
        ConfigStore reread (folderText());
        EXPECT_TRUE (reread.beep.load()) << start.what;
    }
}

// Accepted are a drive letter with a colon and a slash of either kind, a network share, and a bare
// drive such as "E:". "E:Kestrix" and "\\Kestrix" depend on the current folder or drive and are
// refused. The folders need not exist, as nothing is saved.
TEST_F (ConfigStoreTest, OnlyAnAbsoluteFolderIsAnInstallationFolder)
{
    const std::pair<const char*, bool> folders[] = {
        { "C:\\Program Files\\Kestrix", true }, { "z:/kestrix", true }, { "\\\\server\\share\\Kestrix", true },
        { "null", false }, { "", false }, { "Kestrix\\sub", false }, { "\\Kestrix", false },
        { "C:Kestrix", false }, { ".\\Kestrix", false }, { "E:", true }, { "e:", true }, { "E:\\", true },
        { "E", false }, { ":", false }, { "1:", false }, { "E:.", false }, { "E:Kestrix", false },
    };

    for (const auto& [text, absolute] : folders)
    {
        ConfigStore store (text);
        EXPECT_EQ (store.hasInstallationFolder(), absolute) << text;
        // An empty File stands for "no such place", so a caller cannot end up with a path relative
        // to the current folder.
        EXPECT_EQ (store.getFolderFile ("resource.dll") == juce::File(), ! absolute) << text;
        if (absolute)
        {
            // The expected path goes through juce::File as well, which turns the slash of
            // "z:/kestrix" round. "E:" gives "E:\\resource.dll", at the top of the drive.
            EXPECT_EQ (store.getFolderFile ("resource.dll").getFullPathName(), juce::File (juce::String (text) + "\\resource.dll").getFullPathName()) << text;
        }
    }
}

TEST_F (ConfigStoreTest, AnAttributeGivenTwiceReadsAsTheFirstAndIsWrittenOnce)
{
    // The repeats occur in config, on a setting and on an unknown attribute, and also in elements
    // the store does not use, because a save writes those back too.
    writeConfig ("<kestrix><config beep=\"y\" silent_mode=\"n\" beep=\"n\" colour=\"red\" colour=\"blue\" beep=\"n\"/>"
                 "<other a=\"1\" a=\"2\"><deeper b=\"x\" b=\"y\"/></other></kestrix>");
    {
        ConfigStore store (folderText());
        EXPECT_TRUE (store.beep.load());
        store.silent_mode = true;
        store.save();
    }

    const auto text = file.loadFileAsString();
    // The first and last position agree when a name occurs once. The blank before the short names
    // keeps them from matching the end of a longer one.
    for (const char* name : { "beep=", "silent_mode=", "colour=", " a=", " b=" })
        EXPECT_EQ (text.indexOf (name), text.lastIndexOf (name)) << name << " in " << text;

    const auto root = juce::XmlDocument::parse (file);
    ASSERT_NE (root, nullptr);
    const auto* config = root->getChildByName ("config");
    ASSERT_NE (config, nullptr);
    // The first of each keeps its place; missing settings follow.
    EXPECT_EQ (config->getAttributeName (0), "beep");
    EXPECT_EQ (config->getAttributeValue (0), "y");
    EXPECT_EQ (config->getAttributeName (1), "silent_mode");
    EXPECT_EQ (config->getAttributeValue (1), "y");
    EXPECT_EQ (config->getAttributeName (2), "colour");
    EXPECT_EQ (config->getAttributeValue (2), "red");
    // Nine are the eight settings plus colour.
    EXPECT_EQ (config->getNumAttributes(), 9);
    EXPECT_EQ (root->getChildByName ("other")->getStringAttribute ("a"), "1");
    EXPECT_EQ (root->getChildByName ("other")->getChildByName ("deeper")->getStringAttribute ("b"), "x");
}

TEST_F (ConfigStoreTest, AFileFarLargerThanAnySettingsIsUnreadableAndKeptAside)
{
    // Well-formed, with beep on, padded with elements to a given size.
    const auto fileOfSize = [] (int size)
    {
        const juce::String head ("<kestrix><config beep=\"y\"/>"), tail ("</kestrix>");
        // Whole four-character elements come first, then blanks for the rest. For 65536, head and
        // tail take 37, leaving 65499: 16374 elements fill 65496 and three blanks complete it. The
        // text is plain ASCII without line ends, so characters equal bytes on disk.
        auto padding = juce::String::repeatedString ("<e/>", (size - head.length() - tail.length()) / 4);
        padding += juce::String::repeatedString (" ", size - head.length() - tail.length() - padding.length());
        return head + padding + tail;
    };
    // The limit of 65536 bytes is itself still read; one byte more makes the same well-formed
    // content count as unreadable.
    const std::pair<int, bool> sizes[] = { { 64 * 1024, true }, { 64 * 1024 + 1, false }, { 3 * 1024 * 1024, false } };

    for (const auto& [size, read] : sizes)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        writeConfig (fileOfSize (size));
        ASSERT_EQ (file.getSize(), size);
        const auto before = bytesOf (file);
        {
            ConfigStore store (folderText());
            EXPECT_EQ (store.beep.load(), read) << size;
            // Nothing was changed, yet saving over the oversized file must first put it aside.
            store.save();
        }
        const auto kept = folder.findChildFiles (juce::File::findFiles, false, "config.xml.unreadable-*");
        ASSERT_EQ (kept.size(), read ? 0 : 1) << size;
        if (! read)
        {
            EXPECT_TRUE (bytesOf (kept[0]) == before) << size;
            // The new file holds only the settings; none of the padding is carried over.
            EXPECT_LT (file.getSize(), 1024) << size;
        }
    }
}
