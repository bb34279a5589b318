#include "VerdictTestSupport.h"
#include "scanning/FileWalk.h"

using namespace VerdictTestSupport;

TEST (FileWalk, VisitsEveryFileOnceWithRisingProgress)
{
    TempFolder tree ("kx-walk");
    const juce::StringArray names { "README", "a.txt", "one/two/three/deep.bin", "one/no-extension",
                                    "one/.hidden", juce::String::fromUTF8 ("\xE6\xA0\xB7\xE6\x9C\xAC/x.y.z") };
    for (const auto& name : names)
        tree.write (name, juce::String ("x"));
    tree.get().getChildFile ("empty/folder").createDirectory();
    SetFileAttributesW (tree.get().getChildFile ("a.txt").getFullPathName().toWideCharPointer(),
                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

    FileWalk walk (tree.get());
    juce::StringArray seen;
    double last = 0.0;
    while (walk.next())
    {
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
    EXPECT_FALSE (walk.next());
}
