/*
 * Exercises the folder walk and the scope that bounds it against real temporary trees, links
 * included, and runs a table of path pairs through the scope's containment check. The walk tests
 * share one shape: build a tree, call next() until it returns false, read getFile() after each
 * true result, then compare sorted names with the expected list. Sorting takes the order of
 * enumeration out of the comparison, while a file missed or visited twice still shows as a
 * difference. The last test joins both parts by handing a scope to a walk.
 */
#include "VerdictTestSupport.h"
#include "scanning/FileWalk.h"
#include "scanning/ScanScope.h"

using namespace VerdictTestSupport;

TEST (FileWalk, VisitsEveryFileOnceWithRisingProgress)
{
    TempFolder tree ("kx-walk");
    // The names cover a missing extension, a leading dot, three levels of nesting and a folder
    // outside ASCII.
    const juce::StringArray names { "README", "a.txt", "one/two/three/deep.bin", "one/no-extension",
                                    "one/.hidden", juce::String::fromUTF8 ("\xE6\xA0\xB7\xE6\x9C\xAC/x.y.z") };
    for (const auto& name : names)
        tree.write (name, juce::String ("x"));
    // Folders without files are left out of the expected list, so a walk that reported folders, or
    // stopped at an empty one, would fail.
    tree.get().getChildFile ("empty/folder").createDirectory();
    // The file stays in the expected list, so the walk must not skip hidden or system files.
    SetFileAttributesW (tree.get().getChildFile ("a.txt").getFullPathName().toWideCharPointer(),
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    FileWalk walk (tree.get());
    juce::StringArray seen;
    // Carries the progress from one file to the next. Equal values pass, so 0.4, 0.4, 0.7 is
    // accepted, while 0.4 followed by 0.3 fails.
    double last = 0.0;
    while (walk.next())
    {
        // Relative paths with forward slashes match the spelling in names, and they show the
        // folder a file was found in, which its leaf name alone would not.
        seen.add (walk.getFile().getRelativePathFrom (tree.get()).replaceCharacter ('\\', '/'));
        EXPECT_GE (walk.getEstimatedProgress(), last);
        EXPECT_LE (walk.getEstimatedProgress(), 1.0);
        last = walk.getEstimatedProgress();
    }
    seen.sort (false);
    auto expected = names;
    expected.sort (false);
    EXPECT_EQ (seen, expected);
}

TEST (FileWalk, MissingFolderGivesNothing)
{
    FileWalk walk (juce::File ("C:\\no\\such\\folder\\anywhere"));
    // The very first call returns false, so a caller's loop over the walk ends without running its
    // body.
    EXPECT_FALSE (walk.next());
}

//==============================================================================
namespace
{
    struct ContainmentCase
    {
        const char* root;
        const char* path;
        bool inside;
    };

    // Text that merely starts with the root is not enough. The root ending in victim is a prefix
    // of the path through victimdir, but the next character is d and not a backslash, so the
    // answer is false; in Victim\sub\a.exe a backslash follows and the answer is true.
    const ContainmentCase containmentCases[] = {
        { "\\\\?\\E:\\",             "\\\\?\\E:\\copy.bin",                      true },
        { "\\\\?\\E:\\",             "\\\\?\\e:\\DOCS\\x.doc",                   true },    // case is ignored
        { "\\\\?\\E:\\",             "\\\\?\\E:\\",                              true },    // the root itself
        { "\\\\?\\E:\\",             "E:\\copy.bin",                             true },    // without the prefix
        { "\\\\?\\E:\\",             "\\\\?\\C:\\victimdir\\important.doc",      false },
        { "\\\\?\\E:\\",             "",                                         false },   // unknown lies nowhere
        { "\\\\?\\C:\\victim",       "\\\\?\\C:\\victimdir\\important.doc",      false },   // not a component boundary
        { "\\\\?\\C:\\victim",       "\\\\?\\C:\\Victim\\sub\\a.exe",            true },
        { "\\\\?\\C:\\victim\\",     "\\\\?\\C:\\victim",                        true },
        { "\\\\?\\C:\\victim",       "\\\\?\\C:\\",                              false },   // a parent is outside
        { "\\\\?\\UNC\\srv\\share\\d", "\\\\?\\UNC\\srv\\share\\d\\f.exe",        true },
        { "\\\\?\\UNC\\srv\\share\\d", "\\\\srv\\share\\d\\f.exe",                true },
        { "\\\\?\\UNC\\srv\\share\\d", "\\\\?\\UNC\\srv\\share\\d2\\f.exe",       false },
        { "",                        "\\\\?\\E:\\copy.bin",                      false },   // an unresolved root holds nothing
    };
}

TEST (ScanScope, ContainsOnlyPathsAtOrBelowTheResolvedRoot)
{
    // The constructor gives an empty root for a missing folder, as the next test shows, so these
    // made-up roots go in through ofFinalPath instead.
    for (const auto& c : containmentCases)
        EXPECT_EQ (ScanScope::ofFinalPath (c.root).contains (c.path), c.inside) << c.root << " / " << c.path;
}

TEST (ScanScope, TheRootIsWhereTheSystemSaysItLeads)
{
    TempFolder elsewhere ("kx-elsewhere");
    TempFolder drive ("kx-drive");
    drive.write ("file.bin", juce::String ("x"));
    const auto link = drive.get().getChildFile ("link");
    ASSERT_TRUE (drive.link ("link", elsewhere.get()));

    const ScanScope ofDrive (drive.get().getFullPathName());
    EXPECT_TRUE (ofDrive.getRoot().equalsIgnoreCase (drive.get().getFullPathName())) << ofDrive.getRoot();

    // A scan of the link is a scan of where it leads.
    const ScanScope ofLink (link.getFullPathName());
    EXPECT_TRUE (ofLink.getRoot().equalsIgnoreCase (elsewhere.get().getFullPathName())) << ofLink.getRoot();
    EXPECT_FALSE (ofLink.contains (drive.get().getChildFile ("file.bin").getFullPathName()));

    // Neither a file nor a missing folder is a scope.
    EXPECT_TRUE (ScanScope (drive.get().getChildFile ("file.bin").getFullPathName()).getRoot().isEmpty());
    // An empty root holds nothing, as the last row of the table shows, so a scope that failed to
    // resolve does not widen into one that admits everything.
    EXPECT_TRUE (ScanScope (drive.get().getChildFile ("missing").getFullPathName()).getRoot().isEmpty());
}

// Links inside the scope are walked, each folder once; a folder link out of it is not
// walked. File links are listed: the verdict decides on what they reach.
TEST (FileWalk, AScopeKeepsTheWalkInsideItsDriveOrFolder)
{
    TempFolder elsewhere ("kx-elsewhere");
    elsewhere.write ("victim.doc", juce::String ("important"));
    TempFolder drive ("kx-drive");
    drive.write ("sub/a.txt", juce::String ("x"));
    // This gives a.txt a second route, through inner as well as sub. Both expected lists name it
    // once, so the walk has to notice that the two lead to the same folder.
    ASSERT_TRUE (drive.link ("inner", drive.get().getChildFile ("sub")));
    // The only route to victim.doc as a walked file: it appears when the walk follows this link,
    // which it does without a scope.
    ASSERT_TRUE (drive.link ("docs", elsewhere.get()));
    ASSERT_TRUE (drive.link ("doc.lnk", elsewhere.get().getChildFile ("victim.doc")));

    struct Case { bool scoped; juce::StringArray leaves; };
    const Case cases[] = {
        { true,  { "a.txt", "doc.lnk" } },
        { false, { "a.txt", "doc.lnk", "victim.doc" } },   // unscoped, as before: every folder once
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scoped ? "scoped" : "unscoped");
        // The walk receives only the address of the scope, so the scope is declared first and
        // outlives it.
        const ScanScope scope (drive.get().getFullPathName());
        FileWalk walk (drive.get(), c.scoped ? &scope : nullptr);
        juce::StringArray leaves;
        while (walk.next())
            leaves.add (walk.getFile().getFileName());
        leaves.sort (true);
        EXPECT_EQ (leaves, c.leaves);
    }
}
