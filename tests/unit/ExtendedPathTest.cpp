/*
 * Checks how plain Windows paths become prefixed ones, first on strings, then on real files. The
 * second test creates files under names that plain paths cannot reach, adds their digests as
 * definitions, and then walks, checks and deletes them. Paths are handed in and shown without the
 * prefix throughout; only the creation of the files spells it out.
 */
#include "VerdictTestSupport.h"
#include "platform/ExtendedPath.h"
#include "platform/UniqueHandle.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/FileWalk.h"

using namespace VerdictTestSupport;

TEST (ExtendedPath, PrefixesOnlyFullPathsMadeOfNames)
{
    // Where both columns are equal, the path must come back untouched. The prefix turns off the
    // system's own resolving, so a path with "..", ".", empty parts, forward slashes or no full
    // root would mean something else, or nothing, once prefixed.
    const struct { const char* path; const char* extended; } cases[] = {
        { "E:\\dir\\CON.txt",             "\\\\?\\E:\\dir\\CON.txt" },
        { "E:\\dots...",                  "\\\\?\\E:\\dots..." },
        { "E:\\trail space ",             "\\\\?\\E:\\trail space " },
        { "E:\\",                         "\\\\?\\E:\\" },
        { "e:\\dir\\",                    "\\\\?\\e:\\dir\\" },
        { "\\\\server\\share\\aux.exe",   "\\\\?\\UNC\\server\\share\\aux.exe" },
        { "\\\\?\\E:\\nul",               "\\\\?\\E:\\nul" },              // prefixed already
        { "\\\\.\\C:",                    "\\\\.\\C:" },                   // a device path
        { "\\\\server",                   "\\\\server" },
        { "E:\\a\\..\\..\\x.exe",         "E:\\a\\..\\..\\x.exe" },        // left to the system to resolve
        { "E:\\.\\x.exe",                 "E:\\.\\x.exe" },
        { "E:\\\\\\?\\Z:\\x",             "E:\\\\\\?\\Z:\\x" },            // empty parts
        { "E:/dir/x.exe",                 "E:/dir/x.exe" },
        { "E:x.exe",                      "E:x.exe" },                     // relative to E:'s folder
        { "dir\\x.exe",                   "dir\\x.exe" },
        { "",                             "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (ExtendedPath::of (c.path), juce::String (c.extended)) << c.path;
        // A path that came in prefixed is left out of the round trip: "\\?\E:\nul" would come back
        // as "E:\nul", not as it was given.
        if (! juce::String (c.path).startsWith ("\\\\?\\"))
        {
            EXPECT_EQ (ExtendedPath::withoutPrefix (ExtendedPath::of (c.path)), juce::String (c.path)) << c.path;
        }
    }
}

// Names Windows reads as devices, or trims, by their plain path: a scan of their folder
// reaches each, shows it by its plain path and deletes it.
TEST (ExtendedPath, FilesReachableOnlyByThePrefixedPathAreJudgedShownAndDeleted)
{
    LightLook look;
    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    Installation install;
    TempFolder folder ("kx-devices");

    const char* const names[] = { "CON.txt", "aux.exe", "nul", "LPT9.txt", "COM1.tar.gz", "dots...", "trail space " };
    juce::StringArray expected;
    for (int i = 0; i < juce::numElementsInArray (names); ++i)
    {
        const auto path = folder.get().getFullPathName() + "\\" + names[i];
        // The last argument runs from 40 to 46, one value for each file.
        const auto contents = contentOfSize (1200, "worm", 40 + i);
        // Made the way such names are made on NTFS.
        const UniqueHandle file (CreateFileW (("\\\\?\\" + path).toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The handle was opened without sharing and closes at the end of each pass. Left open, it
        // would keep the digests below from reading the file.
        ASSERT_TRUE (file) << names[i];
        DWORD written = 0;
        ASSERT_TRUE (WriteFile (file.get(), contents.getData(), (DWORD) contents.getSize(), &written, nullptr));
        expected.add (path);
    }
    for (const auto& path : expected)
    {
        // Given the plain path on purpose: "NULL" here would mean that the digest code did not
        // reach the file.
        const auto digests = getFileDigests (path);
        ASSERT_NE (digests.sha1, "NULL") << path;
        install.definitions->addDefinition (digests.sha1, digests.md5, "worm", false);
    }

    juce::StringArray walked;
    FileWalk walk (folder.get());
    while (walk.next())
        walked.add (walk.getFile().getFullPathName());
    // The walk's order is not fixed, so both lists are sorted before they are compared.
    walked.sort (true);
    auto sortedExpected = expected;
    sortedExpected.sort (true);
    ASSERT_EQ (walked, sortedExpected);

    auto state = install.newScan();
    // Each box is answered with "Delete" while the checks run on the scanner thread.
    BoxAnswerer answerer ([] (const SeenBox&, int) { return juce::String ("Delete"); });
    EXPECT_TRUE (runOnScannerThread ([&]
    {
        for (const auto& path : walked)
            EXPECT_TRUE (checkFile (install.getRegistry(), path, state)) << path;
    }));

    ASSERT_EQ (answerer.seen.size(), expected.size());
    for (size_t i = 0; i < answerer.seen.size(); ++i)
    {
        // One box for each file, in the order the files were checked, so box i belongs to
        // walked[i]. The message must end in the plain path, without the prefix.
        EXPECT_EQ (answerer.seen[i].title, "Virus Found!");
        EXPECT_TRUE (answerer.seen[i].message.endsWith ("\nfile   : " + walked[(int) i])) << answerer.seen[i].message;
    }
    // The earlier walk found all seven names, so an empty one now means that they are gone and not
    // just hidden from the search.
    FileWalk after (folder.get());
    EXPECT_FALSE (after.next()) << "still there: " << after.getFile().getFullPathName();
}
