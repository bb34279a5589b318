// The detection history's file: every field comes back as it went in, the file keeps
// its bound, and a damaged one is kept aside while the history starts afresh.
#include "VerdictTestSupport.h"
#include "quarantine/DetectionHistory.h"

#include <thread>

using namespace VerdictTestSupport;

namespace
{
    // The number goes into both the time and the path, so a test can tell which event it got back:
    // number 7 has time 1766000000007 and path E:\file7.exe. The origin and quarantine id keep
    // their defaults.
    DetectionEvent eventNumber (int n)
    {
        DetectionEvent e;
        e.timeMs = 1766000000000LL + n;
        e.action = DetectionEvent::Action::deleted;
        e.how = DetectionEvent::How::prompt;
        e.path = "E:\\file" + juce::String (n) + ".exe";
        e.risk = "Worm.Test";
        e.sha1 = juce::String::repeatedString ("a", 40);
        e.md5 = juce::String::repeatedString ("b", 32);
        e.matchedBy = "definition";
        e.drive = "E:\\";
        return e;
    }

    juce::StringArray linesOf (const juce::File& file)
    {
        juce::StringArray lines;
        lines.addTokens (file.loadFileAsString(), "\n", "");
        // The text after the last newline counts as an empty token, which would make each line
        // count one too high. With false, a line of blanks alone still counts.
        lines.removeEmptyStrings (false);
        return lines;
    }
}

class DetectionHistoryTest : public ::testing::Test
{
protected:
    // The Kestrix folder does not exist at first. Tests that write the file themselves create it
    // before, the others leave that to the history.
    juce::File file() const { return folder.get().getChildFile ("Kestrix").getChildFile ("history.txt"); }

    TempFolder folder { "kx-history" };
};

TEST_F (DetectionHistoryTest, EveryFieldSurvivesARestartWhateverItHolds)
{
    DetectionEvent tricky;
    tricky.timeMs = 1766131200123LL;
    tricky.action = DetectionEvent::Action::definitionAdded;
    tricky.how = DetectionEvent::How::silent;
    tricky.path = juce::String::fromUTF8 ("E:\\tab\there\\new\nline\\cr\r\\back\\\\slash\\\\t \xc3\xa4\xe2\x82\xac.exe");
    // Holds a real tab, newline and carriage return, and also backslashes followed by the letters
    // t, n and c. Undoing the escapes one kind after another, instead of from left to right, would
    // turn some of those letters into control characters.
    tricky.risk = "virus";
    tricky.sha1 = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";   // kept in lower case
    tricky.md5 = "0123456789ABCDEF0123456789ABCDEF";
    tricky.matchedBy = "autorun value";
    tricky.origin = "E:\\autorun.inf open=copy.doc";
    tricky.drive = "E:\\";
    tricky.quarantineId = "1766131200123-0badcafe";

    {
        DetectionHistory history (file());
        const auto before = history.getChangeCount();
        history.record (tricky);
        history.record (eventNumber (1));
        // Counted from the value read before, since only the step of one for each recorded event
        // matters here.
        EXPECT_EQ (history.getChangeCount(), before + 2);
    }
    // One line each, fields escaped: nothing in a field breaks a line.
    ASSERT_EQ (linesOf (file()).size(), 2);
    // In the file this reads E:\\tab\there: the path's own backslash is doubled, and the tab after
    // "tab" is written as a backslash and a t.
    EXPECT_TRUE (linesOf (file())[0].startsWith ("1766131200123\tdefinitionAdded\tsilent\tE:\\\\tab\\there"));

    // A second object that reads the same file stands for the restart.
    DetectionHistory again (file());
    EXPECT_FALSE (again.wasStartedAfresh());
    const auto events = again.newestFirst();
    ASSERT_EQ (events.size(), 2u);
    // Newest means recorded last, not the latest time: event 1 comes first although its time,
    // 1766000000001, is before the other's 1766131200123.
    EXPECT_EQ (events[0].path, "E:\\file1.exe");
    const auto& read = events[1];
    EXPECT_EQ (read.timeMs, tricky.timeMs);
    EXPECT_EQ (read.action, tricky.action);
    EXPECT_EQ (read.how, tricky.how);
    EXPECT_EQ (read.path, tricky.path);
    EXPECT_EQ (read.risk, tricky.risk);
    EXPECT_EQ (read.sha1, tricky.sha1.toLowerCase());
    EXPECT_EQ (read.md5, tricky.md5.toLowerCase());
    EXPECT_EQ (read.matchedBy, tricky.matchedBy);
    EXPECT_EQ (read.origin, tricky.origin);
    EXPECT_EQ (read.drive, tricky.drive);
    EXPECT_EQ (read.quarantineId, tricky.quarantineId);

    // The origin of a custom definition, by its digests in any case; the newest counts.
    EXPECT_EQ (again.originOf (tricky.sha1, tricky.md5.toLowerCase()), "E:\\autorun.inf open=copy.doc");
    auto later = tricky;
    // The copy has the same digests and the same time as the first, so only the order of recording
    // can make this origin win.
    later.origin = "F:\\autorun.inf open=again.doc";
    again.record (later);
    EXPECT_EQ (again.originOf (tricky.sha1, tricky.md5), "F:\\autorun.inf open=again.doc");
    // The SHA-1 alone is not enough: with another md5 beside it the answer is an empty origin.
    EXPECT_EQ (again.originOf (tricky.sha1, "00"), "");
}

TEST_F (DetectionHistoryTest, EveryActionAndHowHasItsWord)
{
    using A = DetectionEvent::Action;
    using H = DetectionEvent::How;
    DetectionHistory history (file());
    // Nine actions with five hows each give the 45 events expected below. The action is the outer
    // loop, so deleted with prompt is written first and deletedPermanently with none last.
    for (auto a : { A::deleted, A::ignored, A::ignoredByIgnoreAll, A::notRemoved, A::notQuarantined,
                    A::definitionAdded, A::foundByEngine, A::restored, A::deletedPermanently })
        for (auto h : { H::prompt, H::deleteAll, H::silent, H::user, H::none })
        {
            auto e = eventNumber (0);
            e.action = a;
            e.how = h;
            history.record (e);
        }
    DetectionHistory again (file());
    // A word the reader did not know would make it set the whole file aside and leave no events,
    // so the full count covers the pairs not looked at one by one.
    ASSERT_EQ (again.size(), 45u);
    const auto events = again.newestFirst();
    EXPECT_EQ (events.back().action, A::deleted);
    EXPECT_EQ (events.back().how, H::prompt);
    EXPECT_EQ (events.front().action, A::deletedPermanently);
    EXPECT_EQ (events.front().how, H::none);
    EXPECT_TRUE (linesOf (file())[44].startsWith ("1766000000000\tdeletedPermanently\tnone\t"));
}

TEST_F (DetectionHistoryTest, TheFileKeepsTheNewestMaxEventsOnceItHoldsTwiceAsMany)
{
    constexpr int max = DetectionHistory::maxEvents;
    // A file of 2 * max - 1 lines, as a long use leaves it.
    {
        juce::MemoryOutputStream text;
        // Each lineOf result brings its own newline, so the lines can simply be joined. This stops
        // one line short of the count at which record compacts the file.
        for (int i = 0; i < 2 * max - 1; ++i)
            text << DetectionHistory::lineOf (eventNumber (i));
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithData (text.getData(), text.getDataSize()));
    }

    DetectionHistory history (file());
    // Only the newest events are taken into memory. If max were 3, the file would hold numbers 0
    // to 4 and the history 2 to 4.
    EXPECT_EQ (history.size(), (size_t) max);
    EXPECT_EQ (history.newestFirst().front().path, "E:\\file" + juce::String (2 * max - 2) + ".exe");
    EXPECT_EQ (history.newestFirst().back().path, "E:\\file" + juce::String (max - 1) + ".exe");
    EXPECT_EQ (linesOf (file()).size(), 2 * max - 1);   // not rewritten at start

    // With max as 3 this is number 5, the sixth line, and the file shrinks to numbers 3 to 5.
    history.record (eventNumber (2 * max - 1));   // the 2 * max-th line: compacted
    const auto lines = linesOf (file());
    ASSERT_EQ (lines.size(), max);
    DetectionEvent first, last;
    ASSERT_TRUE (DetectionHistory::parseLine (lines[0], first));
    ASSERT_TRUE (DetectionHistory::parseLine (lines[max - 1], last));
    EXPECT_EQ (first.path, "E:\\file" + juce::String (max) + ".exe");
    EXPECT_EQ (last.path, "E:\\file" + juce::String (2 * max - 1) + ".exe");
    EXPECT_FALSE (file().getSiblingFile ("history.txt.new").exists());

    history.record (eventNumber (2 * max));   // appended again
    // The file may grow past max again while memory stays at max; it is not rewritten for every
    // event.
    EXPECT_EQ (linesOf (file()).size(), max + 1);
    EXPECT_EQ (history.size(), (size_t) max);
    EXPECT_EQ (DetectionHistory (file()).size(), (size_t) max);
}

//==============================================================================
namespace
{
    struct DamagedCase
    {
        const char* name;
        // A std::string keeps its length, so contents with a NUL byte inside reach the file whole.
        std::string contents;
    };

    // Must stay above the table: objects in one source file are initialised in the order of their
    // definition, and the table's rows are built from this one.
    const std::string goodLine = DetectionHistory::lineOf (eventNumber (7)).toStdString();

    // Every row ends with a newline, because a last line without one is taken as cut short and
    // only dropped. The rows with a wrong action, how, time or escape have all eleven fields, so
    // nothing but that one value can be the reason for refusing them.
    const DamagedCase damagedCases[] = {
        { "a line of garbage",         goodLine + "garbage\n" + goodLine },
        { "too few fields",            "1766000000000\tdeleted\tprompt\tE:\\\\x\n" },
        { "an unknown action",         "1766000000000\texploded\tprompt\tE:\\\\x\t\t\t\t\t\t\t\n" },
        { "an unknown how",            "1766000000000\tdeleted\tmaybe\tE:\\\\x\t\t\t\t\t\t\t\n" },
        { "a time that is no number",  "yesterday\tdeleted\tprompt\tE:\\\\x\t\t\t\t\t\t\t\n" },
        { "a bad escape",              "1766000000000\tdeleted\tprompt\tE:\\x\t\t\t\t\t\t\t\n" },
        { "not UTF-8",                 goodLine + "1766000000000\tdeleted\tprompt\tE:\\\\\xff\xfe\t\t\t\t\t\t\t\n" },
        { "a NUL byte",                goodLine + std::string ("\0\n", 2) },
        { "an empty line in between",  goodLine + "\n" + goodLine },
    };
}

TEST_F (DetectionHistoryTest, ADamagedFileIsKeptAsideAndTheHistoryStartsAfresh)
{
    for (const auto& c : damagedCases)
    {
        SCOPED_TRACE (c.name);
        file().getParentDirectory().createDirectory();
        ASSERT_TRUE (file().replaceWithData (c.contents.data(), c.contents.size()));
        const auto aside = file().getSiblingFile ("history.txt.damaged");
        // The cases share one folder. A copy left by the case before would make the history choose
        // another name, and the comparison with this one would fail.
        aside.deleteFile();

        DetectionHistory history (file());
        EXPECT_TRUE (history.wasStartedAfresh());
        EXPECT_EQ (history.size(), 0u);
        EXPECT_EQ (history.getDamagedCopy(), aside);
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        // Compared as bytes, since reading as text could change the contents that are not UTF-8 or
        // hold a NUL.
        EXPECT_EQ (kept, juce::MemoryBlock (c.contents.data(), c.contents.size()));
        // The damaged file is moved rather than copied; a new one appears only with the next
        // recorded event.
        EXPECT_FALSE (file().exists());

        history.record (eventNumber (1));
        EXPECT_EQ (DetectionHistory (file()).size(), 1u);
        file().deleteFile();
    }

    // An earlier damaged copy is not written over.
    file().replaceWithText ("garbage\n");
    DetectionHistory history (file());
    EXPECT_EQ (history.getDamagedCopy(), file().getSiblingFile ("history.txt.damaged-2"));
    // The copy is still that of the table's last row, which begins with goodLine and so with event
    // 7's time. A new last row must begin the same way.
    EXPECT_EQ (file().getSiblingFile ("history.txt.damaged").loadFileAsString().substring (0, 13), "1766000000007");
}

TEST_F (DetectionHistoryTest, ALastLineCutShortIsDroppedAndTheNextEventStartsOnALineOfItsOwn)
{
    // Thirty characters reach just past the tab after "prompt", to the E of the path, and there is
    // no newline.
    const auto cut = goodLine + goodLine.substr (0, 30);
    file().getParentDirectory().createDirectory();
    ASSERT_TRUE (file().replaceWithData (cut.data(), cut.size()));

    DetectionHistory history (file());
    EXPECT_FALSE (history.wasStartedAfresh());
    EXPECT_EQ (history.size(), 1u);
    // Appended straight after the fragment, this event would become part of a broken line, and the
    // next start would not read two events.
    history.record (eventNumber (8));
    EXPECT_EQ (DetectionHistory (file()).size(), 2u);
    EXPECT_FALSE (file().getSiblingFile ("history.txt.damaged").exists());

    // Lines with more fields are a later version's: read, the rest ignored.
    const auto longer = DetectionHistory::lineOf (eventNumber (9)).trimEnd() + "\tsomething new\n";
    DetectionEvent e;
    EXPECT_TRUE (DetectionHistory::parseLine (longer.trimEnd(), e));
    EXPECT_EQ (e.path, "E:\\file9.exe");
}

TEST_F (DetectionHistoryTest, EventsFromManyThreadsAreAllRecordedWhole)
{
    {
        DetectionHistory history (file());
        std::vector<std::thread> threads;
        // Each thread has its own range of numbers, 0 to 99, 1000 to 1099 and so on, so no two
        // events are alike.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&history, t]
            {
                for (int i = 0; i < 100; ++i)
                    history.record (eventNumber (t * 1000 + i));
            });
        // All threads must have ended before the size is read and before the history they refer to
        // goes out of scope.
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ (history.size(), 400u);
    }
    DetectionHistory again (file());
    // Lines mixed up by two threads writing at once would show here as a damaged file. The order
    // of the events among the threads is left open.
    EXPECT_FALSE (again.wasStartedAfresh());
    EXPECT_EQ (again.size(), 400u);
}
