#include "settings/DefinitionDatabase.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace
{
    const char* const startFile =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<definitions>\r\n"
        "  <0A4D55A8D778E5022FAB701977C5D840BBC486D0 md5=\"D41D8CD98F00B204E9800998ECF8427E\" risk=\"Known\" custom=\"false\"/>\r\n"
        "</definitions>\r\n";

    juce::String hexOf (int i, int digits) { return juce::String::toHexString (i * 2654435761u).paddedLeft ('0', digits).toUpperCase(); }
    DefinitionDatabase::NewDefinition definition (int i, const char* risk = "Bulk")
    {
        return { hexOf (i, 40), hexOf (i + 7, 32), risk };
    }

    class DefinitionBatchTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-batch-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
        }
        void TearDown() override { folder.deleteRecursively(); }

        juce::File freshFile (const juce::String& name)
        {
            auto f = folder.getChildFile (name).getChildFile ("definitions.xml");
            EXPECT_TRUE (f.getParentDirectory().createDirectory());
            EXPECT_TRUE (f.replaceWithText (startFile));
            return f;
        }

        juce::File folder;
    };

    // Counts how often a file in the folder is replaced (renamed into place or written).
    class ReplacementCounter
    {
    public:
        explicit ReplacementCounter (const juce::File& watched)
            : name (watched.getFileName()),
              handle (CreateFileW (watched.getParentDirectory().getFullPathName().toWideCharPointer(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr)),
              event (CreateEventW (nullptr, TRUE, FALSE, nullptr))
        {
            arm();
        }
        ~ReplacementCounter()
        {
            CancelIoEx (handle, &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult (handle, &overlapped, &ignored, TRUE);
            CloseHandle (event);
            CloseHandle (handle);
        }

        // Takes in the changes reported within the given time.
        int count (int waitMs)
        {
            const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;
            while (juce::Time::getMillisecondCounter() < until)
            {
                if (WaitForSingleObject (event, 50) != WAIT_OBJECT_0)
                    continue;
                DWORD bytes = 0;
                if (! GetOverlappedResult (handle, &overlapped, &bytes, FALSE))
                    break;
                for (auto* info = reinterpret_cast<FILE_NOTIFY_INFORMATION*> (buffer); bytes > 0;)
                {
                    const juce::String changed (info->FileName, info->FileNameLength / sizeof (WCHAR));
                    if (changed.equalsIgnoreCase (name)
                        && (info->Action == FILE_ACTION_RENAMED_NEW_NAME || info->Action == FILE_ACTION_ADDED))
                        ++replacements;
                    if (info->NextEntryOffset == 0)
                        break;
                    info = reinterpret_cast<FILE_NOTIFY_INFORMATION*> (reinterpret_cast<char*> (info) + info->NextEntryOffset);
                }
                arm();
            }
            return replacements;
        }

    private:
        void arm()
        {
            ResetEvent (event);
            overlapped = {};
            overlapped.hEvent = event;
            ReadDirectoryChangesW (handle, buffer, sizeof (buffer), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                                   nullptr, &overlapped, nullptr);
        }

        juce::String name;
        HANDLE handle, event;
        OVERLAPPED overlapped {};
        alignas (DWORD) char buffer[64 * 1024];
        int replacements = 0;
    };
}

TEST_F (DefinitionBatchTest, LeavesTheFileExactlyAsSingleAdditionsWould)
{
    const auto known = DefinitionDatabase::NewDefinition { "0a4d55a8d778e5022fab701977c5d840bbc486d0",
                                                           "d41d8cd98f00b204e9800998ecf8427e", "known, lower case" };
    auto lowerTwin = definition (2, "second, lower case");
    lowerTwin.name = lowerTwin.name.toLowerCase();
    lowerTwin.md5 = lowerTwin.md5.toLowerCase();
    auto otherMd5 = definition (1, "same name, other md5");
    otherMd5.md5 = hexOf (99, 32);

    const std::vector<DefinitionDatabase::NewDefinition> entries = {
        definition (1), known, definition (2, "with <markup> & \"quotes\""), lowerTwin, definition (1, "again"),
        { "not a name!", hexOf (5, 32), "unstorable" }, otherMd5, { "", "", "empty" }, definition (3, ""),
    };

    const auto singleFile = freshFile ("single");
    int singlyAdded = 0;
    {
        DefinitionDatabase single (singleFile);
        for (const auto& e : entries)
            singlyAdded += single.addDefinition (e.name, e.md5, e.risk, false) ? 1 : 0;
    }

    const auto batchFile = freshFile ("batch");
    DefinitionDatabase batch (batchFile);
    EXPECT_EQ (batch.addDefinitions (entries, false), singlyAdded);
    EXPECT_EQ (singlyAdded, 4);
    EXPECT_EQ (batch.getNumDefinitions(), 1 + singlyAdded);
    EXPECT_EQ (batchFile.loadFileAsString(), singleFile.loadFileAsString());
    EXPECT_EQ (batch.getRisk (definition (2).name, definition (2).md5), "with <markup> & \"quotes\"");
    EXPECT_FALSE (batch.hasUnsavedDefinitions());

    // Read back as a new start reads it.
    DefinitionDatabase reread (batchFile);
    EXPECT_EQ (reread.getNumDefinitions(), 1 + singlyAdded);
    EXPECT_TRUE (reread.containsDefinition (otherMd5.name, otherMd5.md5));

    // Custom entries carry "true".
    EXPECT_EQ (batch.addDefinitions ({ definition (10) }, true), 1);
    EXPECT_TRUE (batchFile.loadFileAsString().contains ("risk=\"Bulk\" custom=\"true\"/>"));
}

TEST_F (DefinitionBatchTest, WritesOnceAndNotAtAllWhenNothingIsNew)
{
    const auto file = freshFile ("once");
    DefinitionDatabase db (file);
    std::vector<DefinitionDatabase::NewDefinition> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back (definition (i));

    {
        ReplacementCounter counter (file);
        EXPECT_EQ (db.addDefinitions (entries, false), 3000);
        EXPECT_EQ (counter.count (1500), 1);
    }
    {
        const auto before = file.loadFileAsString();
        ReplacementCounter counter (file);
        EXPECT_EQ (db.addDefinitions (entries, false), 0);
        EXPECT_EQ (counter.count (700), 0);
        EXPECT_EQ (file.loadFileAsString(), before);
    }
}

TEST_F (DefinitionBatchTest, LookupsSeeTheDatabaseBeforeOrAfterAWholeBatch)
{
    const auto file = freshFile ("visible");
    DefinitionDatabase db (file);
    constexpr int batchSize = 20000;
    std::vector<DefinitionDatabase::NewDefinition> entries;
    for (int i = 0; i < batchSize; ++i)
        entries.push_back (definition (i));

    std::atomic<bool> done { false };
    std::set<int> seen;
    bool lastSeenWithoutFirst = false;
    std::thread reader ([&]
    {
        while (! done)
        {
            seen.insert (db.getNumDefinitions());
            // The last entry never shows without the whole batch before it.
            const bool last = db.containsDefinition (entries.back().name, entries.back().md5);
            const bool first = db.containsDefinition (entries.front().name, entries.front().md5);
            lastSeenWithoutFirst = lastSeenWithoutFirst || (last && ! first);
        }
    });
    juce::Thread::sleep (20);
    EXPECT_EQ (db.addDefinitions (entries, false), batchSize);
    juce::Thread::sleep (20);
    done = true;
    reader.join();

    EXPECT_EQ (seen, (std::set<int> { 1, 1 + batchSize }));
    EXPECT_FALSE (lastSeenWithoutFirst);
}
