#include "platform/UniqueHandle.h"
#include "settings/DefinitionDatabase.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
    // Names are SHA-1 texts (most begin with a digit), md5s are MD5 texts.
    const char* const lowerName = "0a4d55a8d778e5022fab701977c5d840bbc486d0";
    const char* const lowerMd5 = "d41d8cd98f00b204e9800998ecf8427e";
    const char* const upperName = "3C363836CF4E16666669A25DA280A1865C2D2874";
    const char* const upperMd5 = "5EB63BBBE01EEED093CB22BB8F5ACDC3";
    const char* const riskless = "9E107D9D372BB6826BD81D3542A419D6A1B2C3D4";
    const char* const risklessMd5 = "E4D909C290D0FB1CA068FFADDF22CBD0";
    const char* const dupName = "1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2";
    const char* const dupMd5 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
    const char* const dupOtherMd5 = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
    const char* const unknownName = "5555555555555555555555555555555555555555";

    const char* const sampleFile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<anything version=\"2\">\r\n"
        "  <0a4d55a8d778e5022fab701977c5d840bbc486d0 md5=\"d41d8cd98f00b204e9800998ecf8427e\" risk=\"Trojan.Lower\" custom=\"false\"/>\r\n"
        "  <!-- comments are not definitions -->\r\n"
        "  <3C363836CF4E16666669A25DA280A1865C2D2874 md5=\"5EB63BBBE01EEED093CB22BB8F5ACDC3\" risk=\"Worm.Upper\" custom=\"true\"/>\r\n"
        "  <9E107D9D372BB6826BD81D3542A419D6A1B2C3D4 md5=\"E4D909C290D0FB1CA068FFADDF22CBD0\" custom=\"false\"/>\r\n"
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" risk=\"first\"/>\r\n"
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB\" risk=\"other md5\"/>\r\n"
        "  <1f8ac10f23c5b5bc1167bda84b833e5c057a77d2 md5=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" risk=\"second\"/>\r\n"
        "  <1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\" risk=\"other md5, later\"/>\r\n"
        // Pairs that are not SHA-1 and MD5 texts still count.
        "  <Null md5=\"not an md5\" risk=\"text pair\"/>\r\n"
        "  <9E107D9D372BB6826BD81D3542A419D6A1B2C3D4 md5=\"\" risk=\"empty md5\"/>\r\n"
        "  <3C363836CF4E16666669A25DA280A1865C2D2874 risk=\"no md5\"/>\r\n"
        "</anything>\r\n";
    const int sampleCount = 10;

    class DefinitionDatabaseTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-definitions-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            file = folder.getChildFile ("definitions.xml");
        }

        void TearDown() override { folder.deleteRecursively(); }

        void writeSample() { ASSERT_TRUE (file.replaceWithText (sampleFile)); }

        static juce::MemoryBlock bytesOf (const juce::File& f)
        {
            juce::MemoryBlock block;
            f.loadFileAsData (block);
            return block;
        }

        static std::unique_ptr<juce::XmlElement> parse (const juce::File& f)
        {
            return juce::XmlDocument::parse (f);
        }

        juce::File folder, file;
    };

    struct LookupCase
    {
        const char* what;
        juce::String name, md5;
        bool found;
        const char* risk;
    };
}

TEST_F (DefinitionDatabaseTest, LooksUpByNameAndMd5IgnoringCase)
{
    writeSample();
    DefinitionDatabase db (file);
    EXPECT_EQ (db.getNumDefinitions(), sampleCount);

    const LookupCase cases[] = {
        { "lower-case file, upper-case query", juce::String (lowerName).toUpperCase(), juce::String (lowerMd5).toUpperCase(), true, "Trojan.Lower" },
        { "exact case",                        lowerName, lowerMd5, true, "Trojan.Lower" },
        { "upper-case file, lower-case query", juce::String (upperName).toLowerCase(), juce::String (upperMd5).toLowerCase(), true, "Worm.Upper" },
        { "mixed case",                        "3c363836CF4E16666669a25da280A1865C2D2874", "5eb63BBBE01EEED093cb22bb8F5ACDC3", true, "Worm.Upper" },
        { "right name, wrong md5",             upperName, lowerMd5, false, "null" },
        { "right md5, another name",           unknownName, upperMd5, false, "null" },
        { "md5 of one under name of another",  lowerName, upperMd5, false, "null" },
        { "name one digit short",              juce::String (upperName).dropLastCharacters (1), upperMd5, false, "null" },
        { "md5 with a trailing blank",         upperName, juce::String (upperMd5) + " ", false, "null" },
        { "empty pair",                        "", "", false, "null" },
        { "match without risk attribute",      riskless, risklessMd5, true, "" },
        { "duplicates: first in file wins",    dupName, dupMd5, true, "first" },
        { "duplicates in other case",          juce::String (dupName).toLowerCase(), juce::String (dupMd5).toLowerCase(), true, "first" },
        { "same name, second md5",             dupName, dupOtherMd5, true, "other md5" },
        { "text pair",                         "NULL", "NOT AN MD5", true, "text pair" },
        { "text pair, other md5",              "null", "not an md", false, "null" },
        { "empty md5 beside a hex one",        riskless, "", true, "empty md5" },
        { "missing md5 reads as empty",        juce::String (upperName).toLowerCase(), "", true, "no md5" },
        { "hex name, md5 one digit short",     upperName, juce::String (upperMd5).dropLastCharacters (1), false, "null" },
        { "hex name, md5 with a non-hex digit", upperName, juce::String (upperMd5).replaceSection (5, 1, "G"), false, "null" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (db.containsDefinition (c.name, c.md5), c.found) << c.what;
        EXPECT_EQ (db.getRisk (c.name, c.md5), juce::String (c.risk)) << c.what;
    }
}

TEST_F (DefinitionDatabaseTest, AddingAnExistingPairInAnyCaseChangesNothing)
{
    writeSample();
    const auto before = bytesOf (file);
    DefinitionDatabase db (file);

    const std::pair<juce::String, juce::String> existing[] = {
        { lowerName, lowerMd5 },
        { juce::String (lowerName).toUpperCase(), juce::String (lowerMd5).toUpperCase() },
        { juce::String (upperName).toLowerCase(), upperMd5 },
        { dupName, juce::String (dupOtherMd5).toLowerCase() },
    };

    for (const auto& [name, md5] : existing)
    {
        EXPECT_FALSE (db.addDefinition (name, md5, "virus", true)) << name;
        EXPECT_EQ (db.getNumDefinitions(), sampleCount);
        EXPECT_TRUE (bytesOf (file) == before) << name;
    }
    // The stored risk is still the original one.
    EXPECT_EQ (db.getRisk (lowerName, lowerMd5), "Trojan.Lower");
}

TEST_F (DefinitionDatabaseTest, AdditionIsWrittenAsLastChildWithAttributesInOrder)
{
    writeSample();
    const auto original = parse (file);
    ASSERT_NE (original, nullptr);

    DefinitionDatabase db (file);
    const juce::String name ("00FF00FF00FF00FF00FF00FF00FF00FF00FF00FF");
    const juce::String md5 ("0123456789ABCDEF0123456789ABCDEF");
    ASSERT_TRUE (db.addDefinition (name, md5, "Worm.Added", false));
    // Same name, another md5: a separate definition.
    ASSERT_TRUE (db.addDefinition (name, "FEDCBA9876543210FEDCBA9876543210", "virus", true));

    EXPECT_TRUE (db.containsDefinition (name.toLowerCase(), md5.toLowerCase()));
    EXPECT_EQ (db.getRisk (name, md5), "Worm.Added");
    EXPECT_EQ (db.getRisk (name, "FEDCBA9876543210FEDCBA9876543210"), "virus");
    EXPECT_EQ (db.getNumDefinitions(), sampleCount + 2);
    EXPECT_FALSE (db.hasUnsavedDefinitions());

    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    const auto written = parse (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getTagName(), "anything");
    EXPECT_EQ (written->getStringAttribute ("version"), "2");
    ASSERT_EQ (written->getNumChildElements(), sampleCount + 2);

    for (int i = 0; i < sampleCount; ++i)
        EXPECT_TRUE (written->getChildElement (i)->isEquivalentTo (original->getChildElement (i), false)) << i;

    struct Expected { juce::String md5, risk, custom; };
    const Expected added[] = { { md5, "Worm.Added", "false" }, { "FEDCBA9876543210FEDCBA9876543210", "virus", "true" } };
    for (int i = 0; i < 2; ++i)
    {
        const auto* e = written->getChildElement (sampleCount + i);
        EXPECT_EQ (e->getTagName(), name);
        ASSERT_EQ (e->getNumAttributes(), 3);
        EXPECT_EQ (e->getAttributeName (0), "md5");
        EXPECT_EQ (e->getAttributeName (1), "risk");
        EXPECT_EQ (e->getAttributeName (2), "custom");
        EXPECT_EQ (e->getAttributeValue (0), added[i].md5);
        EXPECT_EQ (e->getAttributeValue (1), added[i].risk);
        EXPECT_EQ (e->getAttributeValue (2), added[i].custom);
    }
}

TEST_F (DefinitionDatabaseTest, WrittenFileReadsBackInANewDatabase)
{
    struct StartCase { const char* what; const char* content; };   // null content: no file
    const StartCase starts[] = {
        { "missing file", nullptr },
        { "not well-formed", "<definitions><0A md5=\"x\"" },
        { "empty file", "" },
        { "not XML at all", "PK\x03\x04 binary" },
    };

    for (const auto& start : starts)
    {
        file.deleteFile();
        if (start.content != nullptr)
        {
            ASSERT_TRUE (file.replaceWithText (start.content));
        }

        const juce::String name ("7A1B2C3D4E5F60718293A4B5C6D7E8F901234567");
        const juce::String md5 ("9F86D081884C7D659A2FEAA0C55AD015");
        {
            DefinitionDatabase db (file);
            EXPECT_EQ (db.getNumDefinitions(), 0) << start.what;
            EXPECT_FALSE (db.containsDefinition (name, md5)) << start.what;
            EXPECT_EQ (db.getRisk (name, md5), "null") << start.what;
            EXPECT_TRUE (db.addDefinition (name, md5, "Trojan <\"&'> risk", true)) << start.what;
            EXPECT_TRUE (db.containsDefinition (name, md5)) << start.what;
        }

        DefinitionDatabase reread (file);
        EXPECT_EQ (reread.getNumDefinitions(), 1) << start.what;
        EXPECT_TRUE (reread.containsDefinition (name.toLowerCase(), md5)) << start.what;
        EXPECT_EQ (reread.getRisk (name, md5), "Trojan <\"&'> risk") << start.what;
        EXPECT_FALSE (reread.addDefinition (name, md5, "virus", false)) << start.what;
    }
}

TEST_F (DefinitionDatabaseTest, DigitLeadingNamesRoundTrip)
{
    // Every leading character a SHA-1 text can have.
    const juce::String hexDigits ("0123456789ABCDEF");
    {
        DefinitionDatabase db (file);
        for (int i = 0; i < hexDigits.length(); ++i)
            ASSERT_TRUE (db.addDefinition (juce::String::charToString (hexDigits[i]) + "123456789012345678901234567890123456789",
                                           "0123456789ABCDEF0123456789ABCDEF", "risk " + juce::String (i), false));
    }
    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), hexDigits.length());
    for (int i = 0; i < hexDigits.length(); ++i)
        EXPECT_EQ (reread.getRisk ((juce::String::charToString (hexDigits[i]) + "123456789012345678901234567890123456789").toLowerCase(),
                                   "0123456789abcdef0123456789abcdef"),
                   "risk " + juce::String (i));
}

TEST_F (DefinitionDatabaseTest, NamesThatCannotBeStoredAreRefused)
{
    writeSample();
    const auto before = bytesOf (file);
    DefinitionDatabase db (file);

    const char* const badNames[] = { "", "AB CD", "A<B", "A>B", "A/B", "A\"B", "A=B", "!ABC", "A&B" };
    for (auto* bad : badNames)
    {
        EXPECT_FALSE (db.addDefinition (bad, lowerMd5, "virus", true)) << bad;
        EXPECT_FALSE (db.containsDefinition (bad, lowerMd5)) << bad;
    }
    EXPECT_TRUE (bytesOf (file) == before);
    EXPECT_EQ (db.getNumDefinitions(), sampleCount);

    // Letters beyond ASCII are element-name characters and survive the file.
    const auto cyrillic = juce::String::fromUTF8 ("\xD0\x9A\xD0\x90\xD0\x9F");
    EXPECT_TRUE (db.addDefinition (cyrillic, lowerMd5, "virus", true));
    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), sampleCount + 1);
    EXPECT_TRUE (reread.containsDefinition (cyrillic.toLowerCase(), lowerMd5));
}

TEST_F (DefinitionDatabaseTest, FailedWriteKeepsOldFileAndDefinitionInMemory)
{
    writeSample();
    const auto before = bytesOf (file);
    DefinitionDatabase db (file);

    const juce::String name ("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    {
        // Another program holds the file open without sharing: it cannot be replaced.
        const UniqueHandle held (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE (held);
        EXPECT_TRUE (db.addDefinition (name, upperMd5, "virus", true));
    }
    EXPECT_TRUE (db.hasUnsavedDefinitions());
    EXPECT_TRUE (db.containsDefinition (name, upperMd5));
    EXPECT_TRUE (bytesOf (file) == before);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "temporary file left behind";

    // The next addition that can write brings the file up to date with both.
    EXPECT_TRUE (db.addDefinition (unknownName, upperMd5, "virus", false));
    EXPECT_FALSE (db.hasUnsavedDefinitions());
    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), sampleCount + 2);
    EXPECT_TRUE (reread.containsDefinition (name, upperMd5));
    EXPECT_TRUE (reread.containsDefinition (unknownName, upperMd5));
}

// What the tools ask before they report a definition as stored.
TEST_F (DefinitionDatabaseTest, SaveUnsavedAndIsSavedTellWhatTheFileHolds)
{
    writeSample();
    DefinitionDatabase db (file);
    const juce::String name ("ABCDEF0123456789ABCDEF0123456789ABCDEF02");
    const auto holdFile = [this]
    {
        return UniqueHandle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    };

    EXPECT_TRUE (db.saveUnsaved());   // nothing pending: nothing to write
    {
        const auto held = holdFile();
        ASSERT_TRUE (held);
        EXPECT_TRUE (db.addDefinition (name, upperMd5, "virus", true));
        EXPECT_FALSE (db.saveUnsaved());
    }
    EXPECT_TRUE (db.containsDefinition (name, upperMd5));
    EXPECT_FALSE (db.isSaved (name, upperMd5));
    EXPECT_FALSE (db.isSaved (unknownName, upperMd5));

    EXPECT_TRUE (db.saveUnsaved());
    EXPECT_FALSE (db.hasUnsavedDefinitions());
    EXPECT_TRUE (db.isSaved (name.toLowerCase(), juce::String (upperMd5).toLowerCase()));
    DefinitionDatabase reread (file);
    EXPECT_TRUE (reread.isSaved (name, upperMd5));
    EXPECT_EQ (reread.getNumDefinitions(), sampleCount + 1);
}

// Copies in two users' sessions share the file: each keeps what the other saved.
TEST_F (DefinitionDatabaseTest, ASaveKeepsWhatAnotherCopySavedMeanwhile)
{
    writeSample();
    DefinitionDatabase first (file), second (file);
    const juce::String mine ("1111111111111111111111111111111111111111"), theirs ("2222222222222222222222222222222222222222");

    EXPECT_TRUE (first.addDefinition (mine, upperMd5, "virus", true));
    EXPECT_TRUE (second.addDefinition (theirs, upperMd5, "Worm.Theirs", false));
    EXPECT_TRUE (second.containsDefinition (mine, upperMd5));   // taken in before it wrote

    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), sampleCount + 2);
    EXPECT_TRUE (reread.isSaved (mine, upperMd5));
    EXPECT_TRUE (reread.isSaved (theirs, upperMd5));
    EXPECT_EQ (reread.getRisk (theirs, upperMd5), "Worm.Theirs");
    EXPECT_TRUE (bytesOf (file).toString().contains ("<1111111111111111111111111111111111111111 md5=\"5EB63BBBE01EEED093CB22BB8F5ACDC3\" risk=\"virus\" custom=\"true\"/>"));

    // And the first copy's next save keeps the second's.
    EXPECT_TRUE (first.addDefinition (unknownName, upperMd5, "virus", true));
    DefinitionDatabase again (file);
    EXPECT_EQ (again.getNumDefinitions(), sampleCount + 3);
    EXPECT_TRUE (again.containsDefinition (theirs, upperMd5));
}

TEST_F (DefinitionDatabaseTest, UnwritablePathsStillKeepAdditionsInMemory)
{
    struct PathCase { const char* what; juce::File target; };
    ASSERT_TRUE (folder.getChildFile ("is-a-folder.xml").createDirectory());
    ASSERT_TRUE (folder.getChildFile ("is-a-folder.xml").getChildFile ("inside").create());
    const PathCase cases[] = {
        { "target is a folder", folder.getChildFile ("is-a-folder.xml") },
        { "folder does not exist", folder.getChildFile ("missing").getChildFile ("definitions.xml") },
    };

    for (const auto& c : cases)
    {
        DefinitionDatabase db (c.target);
        EXPECT_EQ (db.getNumDefinitions(), 0) << c.what;
        EXPECT_TRUE (db.addDefinition (upperName, upperMd5, "virus", true)) << c.what;
        EXPECT_TRUE (db.containsDefinition (upperName, upperMd5)) << c.what;
        EXPECT_TRUE (db.hasUnsavedDefinitions()) << c.what;
        EXPECT_FALSE (db.addDefinition (upperName, upperMd5, "virus", true)) << c.what;
    }
    EXPECT_TRUE (folder.getChildFile ("is-a-folder.xml").getChildFile ("inside").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("missing").exists());
}

TEST_F (DefinitionDatabaseTest, ConcurrentAdditionsAndLookupsStayConsistent)
{
    writeSample();
    DefinitionDatabase db (file);

    constexpr int threads = 4, perThread = 40;
    const auto nameFor = [] (int i) { return juce::String::toHexString (0x10000 + i).paddedLeft ('0', 40).toUpperCase(); };
    std::atomic<int> added { 0 }, lookupFailures { 0 };

    // Every thread adds the same pairs (in its own letter case) and looks up the fixed ones.
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
        {
            for (int i = 0; i < perThread; ++i)
            {
                auto name = nameFor (i);
                if (t % 2 == 1)
                    name = name.toLowerCase();
                if (db.addDefinition (name, upperMd5, "virus", t == 0))
                    ++added;
                if (! db.containsDefinition (lowerName, lowerMd5) || db.getRisk (dupName, dupMd5) != "first"
                    || ! db.containsDefinition (name, upperMd5))
                    ++lookupFailures;
            }
        });
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (added.load(), perThread);
    EXPECT_EQ (lookupFailures.load(), 0);
    EXPECT_EQ (db.getNumDefinitions(), sampleCount + perThread);

    DefinitionDatabase reread (file);
    EXPECT_EQ (reread.getNumDefinitions(), sampleCount + perThread);
    for (int i = 0; i < perThread; ++i)
        EXPECT_TRUE (reread.containsDefinition (nameFor (i), upperMd5)) << i;
}

namespace
{
    // What the database wrote before it kept its own tree: JUCE's parse of the file,
    // the new element appended, the whole written by XmlElement::writeTo.
    juce::MemoryBlock juceWouldWrite (const juce::File& original, const juce::String& name, const juce::String& md5)
    {
        auto root = juce::XmlDocument::parse (original);
        if (root == nullptr)
            root = std::make_unique<juce::XmlElement> ("definitions");
        auto* e = new juce::XmlElement (name);
        e->setAttribute ("md5", md5);
        e->setAttribute ("risk", "virus");
        e->setAttribute ("custom", "true");
        root->addChildElement (e);

        juce::XmlElement::TextFormat format;
        format.dtd = {};
        format.customEncoding = "UTF-8";
        juce::MemoryOutputStream out;
        root->writeTo (out, format);
        return out.getMemoryBlock();
    }

    // getRisk as a walk over JUCE's tree finds it: the first match in document order.
    juce::String juceRisk (const juce::XmlElement* root, const juce::String& name, const juce::String& md5)
    {
        if (root != nullptr)
            for (auto* child : root->getChildIterator())
                if (! child->isTextElement() && child->hasTagName (name)
                    && child->getStringAttribute ("md5").compareIgnoreCase (md5) == 0)
                    return child->getStringAttribute ("risk");
        return "null";
    }
}

TEST_F (DefinitionDatabaseTest, FilesAreReadAndRewrittenExactlyAsJuceDoes)
{
    const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    const juce::String longRisk = "Trojan.Downloader.Generic with a description long enough to wrap the attributes";
    struct FileCase { const char* what; juce::String text; };
    const FileCase cases[] = {
        { "as the program writes it", juce::String (header) + "\r\n<definitions>\r\n  <0A4D55A8D778E5022FAB701977C5D840BBC486D0 md5=\"D41D8CD98F00B204E9800998ECF8427E\" risk=\"virus\" custom=\"true\"/>\r\n</definitions>\r\n" },
        { "entities in values and text", "<d>\n<0A md5=\"a&amp;b&lt;&gt;&quot;&apos;&#65;&#x42;&#x1F600;&unknown;&#xZZ;\" risk='it&apos;s \"quoted\"'/>x &amp; y &#233;<1B/></d>" },
        { "attributes in other orders and duplicated", "<d><0A risk=\"r\" custom=\"false\" md5=\"1\"/><0B md5=\"2\" md5=\"3\" MD5=\"4\" extra=\"e\"/></d>" },
        { "text nodes and line ends", "<d>\r\n  first\r\n  <0A md5=\"1\"/>\rsecond\n<0B md5=\"2\">inner</0B>tail</d>" },
        { "comments, CDATA, instructions", "<?xml version=\"1.0\"?><!-- c --><?pi x?><d><!-- one --><0A md5=\"1\"/><![CDATA[<raw> & ]]><?pi y?><0B md5=\"2\"/></d><!-- after -->" },
        { "duplicate keys in other case", "<d><1f8ac10f23c5b5bc1167bda84b833e5c057a77d2 md5=\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\" risk=\"first\"/><1F8AC10F23C5B5BC1167BDA84B833E5C057A77D2 md5=\"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\" risk=\"second\"/></d>" },
        { "non-hex names and odd spacing", "<d   a = \"1\"  ><Null md5=\"not an md5\"   risk = 'text pair' /><_x.y-z:w/>\t<\xC3\xA9l\xC3\xA9ment md5=\"\xC3\xA9\"/></d >" },
        { "nested elements and long values", "<d version=\"2\"><0A md5=\"1\" risk=\"" + longRisk + "\" custom=\"false\" more=\"" + longRisk + "\"><sub a=\"1\"><deeper/></sub>text<after/></0A></d>" },
        { "tabs and newlines in values", "<d><0A md5=\"1\" risk=\"tab\there\r\nnew line\"/></d>" },
        { "a byte-order mark", juce::String::fromUTF8 ("\xEF\xBB\xBF") + "<d><0A md5=\"1\"/></d>" },
        { "an empty root", "<d/>" },
        { "a root with only text", "<d>only text</d>" },
        { "an attribute JUCE stops reading at", "<d><0A md5=1 risk=\"x\"/><0B md5=\"2\"/></d>" },
        { "a missing closing tag", "<d><0A md5=\"1\"/>" },
        { "a missing quote", "<d><0A md5=\"1/></d>" },
        { "a DTD without entities", "<!DOCTYPE d><d><0A md5=\"1\"/></d>" },
        { "a DTD with an internal subset it never uses", "<?xml version=\"1.0\"?>\n<?style x?>\n<!DOCTYPE d [<!ELEMENT d ANY>]>\n<d><0A md5=\"1\"/></d>" },
        { "an error JUCE forgets at a later entity", "<d><0A md5/><0B md5=\"&#xZ;\" risk=\"&AMP;&Lt;\"/></d>" },
        { "a gap after the opening bracket", "<d>< 0A md5=\"1\"/><\t0B md5='2'/></d>" },
        { "garbage", "PK\x03\x04 not xml" },
    };

    const juce::String name ("7A1B2C3D4E5F60718293A4B5C6D7E8F901234567"), md5 ("9F86D081884C7D659A2FEAA0C55AD015");
    const auto reference = folder.getChildFile ("reference.xml");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.text, false, false, nullptr));
        ASSERT_TRUE (file.copyFileTo (reference));
        const auto juceRoot = juce::XmlDocument::parse (reference);
        {
            DefinitionDatabase db (file);

            // Every element JUCE sees is found with the risk JUCE's first match holds.
            int definitions = 0;
            if (juceRoot != nullptr)
                for (auto* child : juceRoot->getChildIterator())
                    if (! child->isTextElement())
                    {
                        ++definitions;
                        const auto childMd5 = child->getStringAttribute ("md5");
                        EXPECT_TRUE (db.containsDefinition (child->getTagName().toUpperCase(), childMd5.toLowerCase())) << c.what;
                        EXPECT_TRUE (db.containsName (child->getTagName().toLowerCase())) << c.what;
                        EXPECT_EQ (db.getRisk (child->getTagName(), childMd5), juceRisk (juceRoot.get(), child->getTagName(), childMd5)) << c.what;
                    }
            EXPECT_EQ (db.getNumDefinitions(), definitions) << c.what;
            EXPECT_FALSE (db.containsName (name)) << c.what;

            ASSERT_TRUE (db.addDefinition (name, md5, "virus", true)) << c.what;
            EXPECT_TRUE (db.containsName (name.toLowerCase())) << c.what;
        }
        EXPECT_TRUE (bytesOf (file) == juceWouldWrite (reference, name, md5))
            << c.what << "\n--- written:\n" << file.loadFileAsString() << "\n--- JUCE:\n" << juceWouldWrite (reference, name, md5).toString();

        for (auto& kept : folder.findChildFiles (juce::File::findFiles, false, "definitions.xml.unreadable-*"))
            kept.deleteFile();
    }
}

TEST_F (DefinitionDatabaseTest, AFileThatDoesNotParseIsKeptBeforeTheFirstAddition)
{
    // A thousand definitions that lost only their closing tag.
    juce::String broken ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<definitions>\r\n");
    for (int i = 0; i < 1000; ++i)
        broken << "  <" << juce::String::toHexString (i).paddedLeft ('0', 40) << " md5=\"" << upperMd5 << "\" risk=\"r\" custom=\"false\"/>\r\n";

    const juce::String freshName ("ABCDEF0123456789ABCDEF0123456789ABCDEF01");
    struct StartCase { const char* what; juce::String content; bool exists; bool kept; };
    const StartCase starts[] = {
        { "closing tag missing", broken, true, true },
        { "nested too deeply", "<d>" + juce::String::repeatedString ("<b>", 7000) + "</d>", true, true },
        { "empty file", "", true, true },
        { "missing file", {}, false, false },
        { "a file that parses", sampleFile, true, false },
    };

    for (const auto& start : starts)
    {
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        if (start.exists)
        {
            ASSERT_TRUE (file.replaceWithText (start.content, false, false, nullptr));
        }
        const auto before = bytesOf (file);

        // An older copy of the same moment is never written over.
        const auto older = folder.getChildFile ("definitions.xml.unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S"));
        ASSERT_TRUE (older.replaceWithText ("older copy"));

        {
            DefinitionDatabase db (file);
            EXPECT_TRUE (db.addDefinition (freshName, upperMd5, "virus", true)) << start.what;
            EXPECT_TRUE (db.addDefinition (unknownName, upperMd5, "virus", true)) << start.what;
            EXPECT_FALSE (db.hasUnsavedDefinitions()) << start.what;
        }

        EXPECT_EQ (older.loadFileAsString(), "older copy") << start.what;
        auto kept = folder.findChildFiles (juce::File::findFiles, false, "definitions.xml.unreadable-*");
        kept.removeFirstMatchingValue (older);
        ASSERT_EQ (kept.size(), start.kept ? 1 : 0) << start.what;   // once, not at every write
        if (start.kept)
        {
            EXPECT_TRUE (bytesOf (kept[0]) == before) << start.what;
        }

        DefinitionDatabase reread (file);
        EXPECT_TRUE (reread.containsDefinition (freshName, upperMd5)) << start.what;
        EXPECT_TRUE (reread.containsDefinition (unknownName, upperMd5)) << start.what;
    }
}
