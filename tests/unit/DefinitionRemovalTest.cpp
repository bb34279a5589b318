// Taking a custom definition out again (a restored file must not be taken by the
// next scan): only the user's own definitions of the pair go, the file is written
// as an addition writes it, and what the file held otherwise stays as it was.
#include "platform/UniqueHandle.h"
#include "settings/DefinitionDatabase.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace
{
    const char* const customName = "3C363836CF4E16666669A25DA280A1865C2D2874";
    const char* const customMd5 = "5EB63BBBE01EEED093CB22BB8F5ACDC3";
    const char* const updateName = "0A4D55A8D778E5022FAB701977C5D840BBC486D0";
    const char* const updateMd5 = "D41D8CD98F00B204E9800998ECF8427E";
    const char* const bothName = "1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2";
    const char* const bothMd5 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";

    const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<definitions>\r\n";
    const char* const updateLine = "  <0A4D55A8D778E5022FAB701977C5D840BBC486D0 md5=\"D41D8CD98F00B204E9800998ECF8427E\" risk=\"Worm.Update\" custom=\"false\"/>\r\n";
    const char* const customLine = "  <3C363836CF4E16666669A25DA280A1865C2D2874 md5=\"5EB63BBBE01EEED093CB22BB8F5ACDC3\" risk=\"virus\" custom=\"true\"/>\r\n";
    // The same pair once from an update and twice as the user's (a file the program did
    // not write), the second time in lower case.
    const char* const bothLines =
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" risk=\"Worm.Both\" custom=\"false\"/>\r\n"
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" risk=\"virus\" custom=\"true\"/>\r\n"
        "  <1f8ac10f23c5b5bc1167bda84b833e5c057a77d2 md5=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" risk=\"virus\" custom=\"TRUE\"/>\r\n";
    const char* const bothUpdateLine =
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" risk=\"Worm.Both\" custom=\"false\"/>\r\n";
    const char* const footer = "</definitions>\r\n";

    class DefinitionRemovalTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-removal-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            file = folder.getChildFile ("definitions.xml");
            ASSERT_TRUE (file.replaceWithText (juce::String (header) + updateLine + customLine + bothLines + footer));
        }

        void TearDown() override { folder.deleteRecursively(); }

        juce::String text() const { return file.loadFileAsString(); }

        juce::File folder, file;
    };
}

TEST_F (DefinitionRemovalTest, OnlyThePairsCustomDefinitionsGoAndTheFileIsWrittenAtOnce)
{
    DefinitionDatabase db (file);
    EXPECT_TRUE (db.isCustomDefinition (juce::String (customName).toLowerCase(), customMd5));
    EXPECT_FALSE (db.isCustomDefinition (updateName, updateMd5));
    EXPECT_TRUE (db.isCustomDefinition (bothName, bothMd5));

    EXPECT_TRUE (db.removeCustomDefinition (juce::String (customName).toLowerCase(), juce::String (customMd5).toLowerCase()));
    EXPECT_FALSE (db.containsDefinition (customName, customMd5));
    EXPECT_FALSE (db.hasUnsavedDefinitions());
    EXPECT_EQ (text(), juce::String (header) + updateLine + bothLines + footer);

    // Both of the user's copies of the pair go; the update's stays and still matches.
    EXPECT_TRUE (db.removeCustomDefinition (bothName, bothMd5));
    EXPECT_TRUE (db.containsDefinition (bothName, bothMd5));
    EXPECT_FALSE (db.isCustomDefinition (bothName, bothMd5));
    EXPECT_EQ (db.getRisk (bothName, bothMd5), "Worm.Both");
    EXPECT_EQ (text(), juce::String (header) + updateLine + bothUpdateLine + footer);
    EXPECT_EQ (db.getNumDefinitions(), 2);
    EXPECT_TRUE (db.isSaved (updateName, updateMd5));
    EXPECT_TRUE (db.isSaved (bothName, bothMd5));

    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), 2);
    EXPECT_FALSE (reread.containsDefinition (customName, customMd5));

    // The pair can be added again afterwards, as the last definition.
    EXPECT_TRUE (db.addDefinition (customName, customMd5, "virus", true));
    EXPECT_EQ (text(), juce::String (header) + updateLine + bothUpdateLine + customLine + footer);
}

TEST_F (DefinitionRemovalTest, APairWithoutCustomDefinitionChangesNothing)
{
    DefinitionDatabase db (file);
    const auto before = text();
    const auto stamp = file.getLastModificationTime();
    struct Case { const char* what; const char* name; const char* md5; };
    const Case cases[] = {
        { "from an update only", updateName, updateMd5 },
        { "unknown pair", "5555555555555555555555555555555555555555", customMd5 },
        { "custom name with another md5", customName, updateMd5 },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE (db.isCustomDefinition (c.name, c.md5)) << c.what;
        EXPECT_FALSE (db.removeCustomDefinition (c.name, c.md5)) << c.what;
    }
    EXPECT_EQ (text(), before);
    EXPECT_EQ (file.getLastModificationTime(), stamp);
    EXPECT_EQ (db.getNumDefinitions(), 5);
}

TEST_F (DefinitionRemovalTest, AFailedWriteKeepsTheRemovalInMemoryUntilASaveWorks)
{
    DefinitionDatabase db (file);
    const auto before = text();
    {
        // Another program holds the file open without sharing: it cannot be replaced.
        const UniqueHandle held (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE (held);
        EXPECT_TRUE (db.removeCustomDefinition (customName, customMd5));
        EXPECT_TRUE (db.hasUnsavedDefinitions());
        EXPECT_FALSE (db.saveUnsaved());
    }
    EXPECT_EQ (text(), before);
    EXPECT_FALSE (db.containsDefinition (customName, customMd5));

    EXPECT_TRUE (db.saveUnsaved());
    EXPECT_EQ (text(), juce::String (header) + updateLine + bothLines + footer);
}

// Copies in two users' sessions share the file.
TEST_F (DefinitionRemovalTest, ARemovalKeepsWhatAnotherCopySavedAndDoesNotComeBack)
{
    DefinitionDatabase first (file), second (file);
    const juce::String theirs ("2222222222222222222222222222222222222222");
    ASSERT_TRUE (second.addDefinition (theirs, customMd5, "Worm.Theirs", false));

    EXPECT_TRUE (first.removeCustomDefinition (customName, customMd5));
    EXPECT_TRUE (first.containsDefinition (theirs, customMd5));
    EXPECT_FALSE (first.containsDefinition (customName, customMd5));
    DefinitionDatabase reread (file);
    EXPECT_TRUE (reread.containsDefinition (theirs, customMd5));
    EXPECT_FALSE (reread.containsDefinition (customName, customMd5));

    // The first copy's next save does not read the removed one back from an older text.
    EXPECT_TRUE (first.addDefinition ("3333333333333333333333333333333333333333", customMd5, "virus", true));
    DefinitionDatabase again (file);
    EXPECT_FALSE (again.containsDefinition (customName, customMd5));
    EXPECT_EQ (again.getNumDefinitions(), 6);
}
