// The program's own front end for the scanning core: the real boxes as a verdict on a
// scanner thread or on the message thread shows them, the answers they give, the wait
// of a worker thread for the message thread, and the progress windows.
#include "VerdictTestSupport.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanui/ScanWindow.h"

using namespace VerdictTestSupport;

namespace
{
    const char* const virusTitle = "Virus Found!";

    juce::String virusMessage (const juce::String& risk, const juce::String& path)
    {
        return "Kestrix has detected following file is similar to virus file! \nIt's recomended to delete this file.\n\nrisk  : "
             + risk + "\nfile   : " + path;
    }

    bool isReadable (juce::Colour text, juce::Colour background)
    {
        return std::abs (text.getPerceivedBrightness() - background.getPerceivedBrightness()) > 0.5f;
    }
}

class WindowedScanFrontEndTest : public ::testing::Test
{
protected:
    EngineRegistry& registry() { return install->getRegistry(); }

    // A file whose digests are in the definitions, with the given risk.
    juce::String knownFile (const juce::String& name, int seed = 0, const juce::String& risk = "Worm.Test")
    {
        const auto file = files.write (name, contentOfSize (1000, "known", seed));
        const auto path = file.getFullPathName();
        install->definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), risk, false);
        return path;
    }

    // checkFile on a scanner thread while this thread answers the boxes.
    bool checkOnScanner (const juce::String& path, PromptState& state)
    {
        bool result = false;
        EXPECT_TRUE (runOnScannerThread ([&] { result = checkFile (registry(), boxes.frontEnd, path, state); }));
        return result;
    }

    LightLook look;
    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    std::unique_ptr<Installation> install = std::make_unique<Installation>();
    WindowedBoxes boxes;
    TempFolder files { "kx-files" };
};

//==============================================================================
// The scanner threads and the message thread's single-file scan see the same prompt.
TEST_F (WindowedScanFrontEndTest, VirusPromptShowsRiskPathAndDigestsAndLeavesTheFileOnIgnore)
{
    for (const bool onMessageThread : { false, true })
    {
        SCOPED_TRACE (onMessageThread ? "on the message thread" : "on a scanner thread");
        const auto path = knownFile (juce::String::fromUTF8 ("d\xC3\xA9j\xC3\xA0 vu.exe"), 1, "Trojan.Autorun");
        const auto digests = getFileDigests (path);
        auto state = install->newScan();

        BoxAnswerer answerer (juce::StringArray { "Ignore" });
        bool infected = false;
        if (onMessageThread)
            infected = checkFile (registry(), boxes.frontEnd, path, state);
        else
            infected = checkOnScanner (path, state);

        EXPECT_TRUE (infected);
        EXPECT_TRUE (juce::File (path).existsAsFile());
        EXPECT_FALSE (state.deleteAll);
        EXPECT_FALSE (state.ignoreAll);
        EXPECT_EQ (sound.count(), 0);   // beep is off

        ASSERT_EQ (answerer.seen.size(), 1u);
        const auto& box = answerer.seen[0];
        EXPECT_EQ (box.title, virusTitle);
        EXPECT_EQ (box.message, virusMessage ("Trojan.Autorun", path));
        EXPECT_EQ (box.icon, juce::AlertWindow::WarningIcon);
        EXPECT_EQ (box.buttons, juce::StringArray ({ "Delete all", "Delete", "Ignore", "Ignore all" }));
        EXPECT_EQ (box.buttonValues, juce::Array<int> ({ 1, 2, 3, 4 }));
        EXPECT_FALSE (box.anyShortcutKeys);

        ASSERT_TRUE (box.hasDetailLabel);
        EXPECT_EQ (box.detailText, "sha1 : " + digests.sha1 + "\nmd5 : " + digests.md5);
        EXPECT_EQ (box.detailBounds.getWidth(), 400);
        EXPECT_EQ (box.detailBounds.getHeight(), 50);
        EXPECT_TRUE (isReadable (box.detailTextColour, box.background));
        EXPECT_TRUE (isReadable (box.messageTextColour, box.background));

        // Nothing of the prompt stays behind.
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }
}

//==============================================================================
// A single-file scan on the message thread asked for while a scanner holds the
// verdict lock and waits on its prompt: the message thread must keep the prompt
// alive and answerable, then get its own turn.
TEST_F (WindowedScanFrontEndTest, AVerdictOnTheMessageThreadWaitsForAScannersOpenPromptWithoutDeadlock)
{
    const auto scannerFile = knownFile ("scanner.exe", 60);
    const auto commandLineFile = knownFile ("commandline.exe", 61);
    auto scannerState = install->newScan();
    auto commandLineState = install->newScan();

    const DeadlockWatchdog watchdog ("the message thread's verdict beside a scanner's prompt", 60);
    std::atomic<bool> commandLineStarted { false }, commandLineRunning { false }, commandLineDone { false };
    bool commandLineInfected = false;

    BoxAnswerer answerer ([&] (const SeenBox& box, int index) -> juce::String
    {
        if (index == 0)
        {
            EXPECT_TRUE (box.message.endsWith (scannerFile));
            if (! commandLineStarted)
            {
                // As a "-file" request would arrive while the prompt is open.
                commandLineStarted = true;
                juce::MessageManager::callAsync ([&]
                {
                    commandLineRunning = true;
                    commandLineInfected = checkFile (registry(), boxes.frontEnd, commandLineFile, commandLineState);
                    commandLineDone = true;
                });
            }
            // Kept open until the message thread is waiting for the verdict lock.
            return commandLineRunning ? "Ignore" : "";
        }
        EXPECT_TRUE (box.message.endsWith (commandLineFile));
        return "Delete";
    });

    bool scannerInfected = false;
    EXPECT_TRUE (runOnScannerThread ([&] { scannerInfected = checkFile (registry(), boxes.frontEnd, scannerFile, scannerState); }));

    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (! commandLineDone && juce::Time::getMillisecondCounter() < deadline)
        pump (10);

    EXPECT_TRUE (scannerInfected);
    EXPECT_TRUE (commandLineDone);
    EXPECT_TRUE (commandLineInfected);
    ASSERT_EQ (answerer.seen.size(), 2u);
    EXPECT_TRUE (juce::File (scannerFile).existsAsFile());
    EXPECT_FALSE (juce::File (commandLineFile).exists());
}


//==============================================================================
namespace
{
    struct AnswerCase
    {
        const char* button;
        ScanFrontEnd::VirusAnswer answer;
    };

    const AnswerCase answerCases[] = {
        { "Delete all", ScanFrontEnd::VirusAnswer::deleteAll },
        { "Delete",     ScanFrontEnd::VirusAnswer::deleteFile },
        { "Ignore",     ScanFrontEnd::VirusAnswer::ignore },
        { "Ignore all", ScanFrontEnd::VirusAnswer::ignoreAll },
        { BoxAnswerer::closeBox, ScanFrontEnd::VirusAnswer::none },
    };
}

// Each button of the real prompt gives its own answer; the yes/no box gives true for
// "Yes" alone; the message box shows its icon, title, text and button.
TEST_F (WindowedScanFrontEndTest, EachButtonGivesItsAnswerAndTheBoxesShowWhatTheyAreGiven)
{
    for (const auto& c : answerCases)
    {
        SCOPED_TRACE (c.button);
        BoxAnswerer answerer (juce::StringArray { c.button });
        auto answer = ScanFrontEnd::VirusAnswer::none;
        EXPECT_TRUE (runOnScannerThread ([&] { answer = boxes.frontEnd.askVirusFound ("C:\\x.exe", "Worm", "AB", "CD"); }));
        EXPECT_EQ (answer, c.answer);
        EXPECT_EQ (answerer.seen.size(), 1u);
    }

    for (const char* button : { "Yes", "No", BoxAnswerer::closeBox })
    {
        SCOPED_TRACE (button);
        BoxAnswerer answerer (juce::StringArray { button });
        bool yes = false;
        EXPECT_TRUE (runOnScannerThread ([&] { yes = boxes.frontEnd.askYesNo ("A question", "Well?"); }));
        EXPECT_EQ (yes, juce::String (button) == "Yes");
        ASSERT_EQ (answerer.seen.size(), 1u);
        EXPECT_EQ (answerer.seen[0].title, "A question");
        EXPECT_EQ (answerer.seen[0].message, "Well?");
        EXPECT_EQ (answerer.seen[0].icon, juce::AlertWindow::QuestionIcon);
        EXPECT_EQ (answerer.seen[0].buttons, juce::StringArray ({ "Yes", "No" }));
    }

    struct BoxCase { ScanFrontEnd::Box box; juce::AlertWindow::AlertIconType icon; };
    const BoxCase boxCases[] = {
        { { ScanFrontEnd::BoxIcon::warning, "Error", "Cannot remove X", "OK" }, juce::AlertWindow::WarningIcon },
        { { ScanFrontEnd::BoxIcon::info, "Info", "Successfuly updated!", "ok" }, juce::AlertWindow::InfoIcon },
    };
    for (const auto& c : boxCases)
    {
        SCOPED_TRACE (c.box.title);
        BoxAnswerer answerer (juce::StringArray { c.box.button });
        EXPECT_TRUE (runOnScannerThread ([&] { boxes.frontEnd.showBox (c.box); }));
        ASSERT_EQ (answerer.seen.size(), 1u);
        EXPECT_EQ (answerer.seen[0].title, c.box.title);
        EXPECT_EQ (answerer.seen[0].message, c.box.message);
        EXPECT_EQ (answerer.seen[0].icon, c.icon);
        EXPECT_EQ (answerer.seen[0].buttons, juce::StringArray (c.box.button));
    }
}

// A box asked for by a worker whose task was cancelled before the box could show is
// dropped (the message thread may be waiting for that worker); one already on screen
// is still waited for.
TEST_F (WindowedScanFrontEndTest, ABoxNotYetShownIsWithdrawnWhenItsTaskIsCancelled)
{
    std::atomic<bool> cancelled { true };
    juce::WaitableEvent returned;
    std::thread worker ([&]
    {
        boxes.frontEnd.showBox ({ ScanFrontEnd::BoxIcon::info, "Info", "late", "ok" }, [&] { return cancelled.load(); });
        returned.signal();
    });
    // The message thread is busy (not dispatching) until the worker has given up.
    EXPECT_TRUE (returned.wait (10000));
    worker.join();
    pump (50);   // the withdrawn request comes by and shows nothing
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// A cancel handled on the message thread (the progress window's "Cancel") comes before
// the box's turn there: the box is dropped when its turn comes, not only at the
// worker's next look at the cancel.
TEST_F (WindowedScanFrontEndTest, ABoxIsWithdrawnWhenItsTaskIsCancelledOnTheMessageThreadFirst)
{
    std::atomic<bool> cancelled { false };
    juce::WaitableEvent returned { true };
    BoxAnswerer answerer (juce::StringArray { "ok" });
    std::thread worker ([&]
    {
        // Seen only on the message thread: the worker's own look never withdraws it.
        boxes.frontEnd.showBox ({ ScanFrontEnd::BoxIcon::info, "Info", "late", "ok" },
                                [&] { return cancelled.load() && juce::MessageManager::existsAndIsCurrentThread(); });
        returned.signal();
    });
    cancelled = true;
    for (int waited = 0; waited < 10000 && ! returned.wait (0); waited += 10)
        pump (10);
    EXPECT_TRUE (returned.wait (0)) << "the worker still waits for its box";
    worker.join();
    EXPECT_TRUE (answerer.seen.empty()) << "the box showed: " << answerer.seen[0].message;
}

// Once closed (at shutdown), asks return unanswered at once and no window opens.
TEST_F (WindowedScanFrontEndTest, AClosedFrontEndAsksNothingAndOpensNoWindow)
{
    boxes.frontEnd.close();
    bool yes = true;
    std::unique_ptr<ScanProgress> progress;
    BoxAnswerer answerer (juce::StringArray {});
    EXPECT_TRUE (runOnScannerThread ([&]
    {
        yes = boxes.frontEnd.askYesNo ("A question", "Well?");
        progress = boxes.frontEnd.openProgress();
    }));
    MessageThreadBridge::reopen();
    EXPECT_FALSE (yes);
    EXPECT_EQ (progress, nullptr);
    EXPECT_TRUE (answerer.seen.empty());
    EXPECT_EQ (boxes.windows.getNumWindows(), 0);
}

// A progress sink is a scan window: what it is told shows, its close button cancels,
// and closing it (or letting it go) removes the window.
TEST_F (WindowedScanFrontEndTest, AProgressSinkIsAScanWindow)
{
    std::unique_ptr<ScanProgress> progress;
    ASSERT_TRUE (runOnScannerThread ([&] { progress = boxes.frontEnd.openProgress(); }));
    ASSERT_NE (progress, nullptr);
    ASSERT_EQ (boxes.windows.getNumWindows(), 1);

    auto* window = dynamic_cast<ScanWindow*> (juce::TopLevelWindow::getActiveTopLevelWindow());
    for (int i = 0; window == nullptr && i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        window = dynamic_cast<ScanWindow*> (juce::TopLevelWindow::getTopLevelWindow (i));
    ASSERT_NE (window, nullptr);

    progress->setInfoText ("E:\\file.exe");
    EXPECT_TRUE (pumpUntil ([&] { return window->getInfoLabel().getText() == "E:\\file.exe"; }))
        << window->getInfoLabel().getText();
    EXPECT_FALSE (progress->isCancelRequested());
    window->closeButtonPressed();
    EXPECT_TRUE (progress->isCancelRequested());

    ASSERT_TRUE (runOnScannerThread ([&] { progress.reset(); }));
    EXPECT_EQ (boxes.windows.getNumWindows(), 0);
}
