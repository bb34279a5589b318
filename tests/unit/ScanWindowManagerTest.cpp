/*
 * Exercises the scan window manager across threads: scanner threads open and close windows while
 * the test thread, acting as the message thread, dispatches the requests they wait for. The
 * fixture puts a fake screen in place before the manager is created, because the slots are
 * measured from it, and deletes the manager after each test. The manager and the message thread
 * bridge outlive a single test body, so a bridge that was closed has to be reopened. The tests
 * follow placement and slot reuse, the cancel handshake between window and scanner, and the
 * shutdown order of closing the bridge, joining the scanners and deleting the manager.
 */
#include "scanning/ScanWindowManager.h"
#include "scanning/ScanWindow.h"
#include "scanning/MessageThreadBridge.h"
#include "platform/ScreenMetrics.h"

#include "ScannerThread.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <windows.h>

namespace
{
    // Wider than the Xvfb screen, so a centred window shows the width was read here.
    struct FakeScreen : public ScreenMetrics
    {
        // A width of 1280 gives x = (1280 - 400) / 2 = 440, and a height of 768 gives five slots.
        int getScreenWidth() override { return 1280; }
        int getScreenHeight() override { return 768; }
    };

    using TestSupport::pump;
    using TestSupport::pumpUntil;

    // Runs fn as a scanner would; a hang is reported and released.
    void onScannerThread (std::function<void()> fn)
    {
        EXPECT_TRUE (TestSupport::runOnScannerThread (std::move (fn))) << "the scanner thread did not come back";
    }

    // Counts the windows that exist on the desktop, independent of the manager's own count, so a
    // stray one shows up.
    int scanWindowsOnDesktop()
    {
        auto& desktop = juce::Desktop::getInstance();
        int count = 0;
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (dynamic_cast<ScanWindow*> (desktop.getComponent (i)) != nullptr)
                ++count;
        return count;
    }

    // Asks Windows for the position, to catch a native window that is not where JUCE believes it
    // is.
    juce::Point<int> nativeTopLeft (ScanWindow& window)
    {
        RECT r {};
        GetWindowRect (static_cast<HWND> (window.getWindowHandle()), &r);
        return { (int) r.left, (int) r.top };
    }
}

class ScanWindowManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScanWindowManager::deleteInstance();   // measured again, from the fake screen
        manager = ScanWindowManager::getInstance();
    }

    void TearDown() override
    {
        // A test may leave the bridge closed, even by failing half way; the next one needs it open
        // to create windows.
        MessageThreadBridge::reopen();
        ScanWindowManager::deleteInstance();
    }

    // A failed open is stored as null, so callers check the pointers before using them.
    std::vector<ScanWindow*> openWindows (int count)
    {
        std::vector<ScanWindow*> opened;
        onScannerThread ([&] { for (int i = 0; i < count; ++i) opened.push_back (manager->openScanWindow()); });
        return opened;
    }

    void closeWindow (ScanWindow* window)
    {
        onScannerThread ([&] { manager->closeScanWindow (window); });
    }

    // screen has to be declared before fakeScreen, which refers to it: members are built in this
    // order and destroyed in reverse. Both exist before SetUp and outlast TearDown.
    FakeScreen screen;
    ScreenMetrics::ScopedFake fakeScreen { screen };
    // Not owned here; it dangles once deleteInstance has run.
    ScanWindowManager* manager = nullptr;
};

TEST_F (ScanWindowManagerTest, PlacesWindowsMiddleOutThenCascadesAndReusesSlots)
{
    ASSERT_EQ (manager->getSlotCount(), 5);

    struct Expected { int slot; int x; int y; };
    const Expected expected[] = { { 3, 440, 465 }, { 2, 440, 310 }, { 4, 440, 620 }, { 1, 440, 155 },
                                  { 0, 440, 0 }, { -1, 0, 0 }, { -1, 20, 20 } };

    auto windows = openWindows (7);
    ASSERT_EQ (windows.size(), std::size (expected));
    for (size_t i = 0; i < windows.size(); ++i)
    {
        ASSERT_NE (windows[i], nullptr);
        const auto& e = expected[i];
        EXPECT_EQ (windows[i]->slotIndex, e.slot) << "window " << i;
        EXPECT_EQ (windows[i]->getScreenPosition(), juce::Point<int> (e.x, e.y)) << "window " << i;
        EXPECT_EQ (nativeTopLeft (*windows[i]), juce::Point<int> (e.x, e.y)) << "window " << i;
        EXPECT_TRUE (windows[i]->isVisible());
        EXPECT_TRUE (windows[i]->isOnDesktop());
    }
    EXPECT_EQ (manager->getNumWindows(), 7);

    // The installer's FindWindowA gets the newest window of the program's title.
    EXPECT_EQ (FindWindowA (nullptr, "Kestrix v2.6.3"), static_cast<HWND> (windows.back()->getWindowHandle()));

    // Slot 2 is freed while 3 and 4 are still in use: the next window takes it.
    juce::Component::SafePointer<ScanWindow> closed (windows[1]);
    // The close deletes the window, so windows[1] dangles until it is replaced below; the
    // SafePointer turns null and proves the deletion.
    closeWindow (windows[1]);
    EXPECT_EQ (closed.getComponent(), nullptr);
    EXPECT_EQ (manager->getNumWindows(), 6);
    windows[1] = openWindows (1).front();
    ASSERT_NE (windows[1], nullptr);
    EXPECT_EQ (windows[1]->slotIndex, 2);
    EXPECT_EQ (windows[1]->getScreenPosition(), juce::Point<int> (440, 310));

    // Taken before the close, since the raw pointers cannot be inspected afterwards.
    std::vector<juce::Component::SafePointer<ScanWindow>> watched (windows.begin(), windows.end());
    onScannerThread ([&] { for (auto* w : windows) manager->closeScanWindow (w); });
    EXPECT_EQ (manager->getNumWindows(), 0);
    for (auto& w : watched)
        EXPECT_EQ (w.getComponent(), nullptr);
}

// A scanner publishes its progress without waiting, and the close button only asks
// it to stop: the window stays until the scanner closes it.
TEST_F (ScanWindowManagerTest, ScannerPublishesAndIsCancelledByTheCloseButton)
{
    std::atomic<ScanWindow*> shared { nullptr };
    std::atomic<bool> sawCancel { false };
    std::atomic<bool> done { false };

    std::thread scanner ([&]
    {
        auto* window = manager->openScanWindow();
        // done is set here too, or the test thread would wait for a window until its timeout.
        if (window == nullptr) { done = true; return; }
        shared = window;
        // The file limit ends the loop even if the cancel never arrives, after at least 100000 ms
        // of sleeping.
        for (int file = 0; ! window->isCancelRequested() && file < 100000; ++file)
        {
            window->setInfoText ("E:\\folder\\file" + juce::String (file) + ".exe");
            window->setProgress (0.25);
            juce::Thread::sleep (1);
        }
        // Read before the close, which deletes the window.
        sawCancel = window->isCancelRequested();
        window->setInfoText ("Finishing...");
        window->setProgress (100.0);
        // Publishing does not wait, so the window has to stay open long enough for its timer to
        // show the last text.
        juce::Thread::sleep (300);
        manager->closeScanWindow (window);
        done = true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return shared.load() != nullptr || done; }));
    juce::Component::SafePointer<ScanWindow> window (shared.load());
    ASSERT_NE (window.getComponent(), nullptr);

    EXPECT_TRUE (pumpUntil ([&] { return window->getInfoLabel().getText().startsWith ("E:\\folder\\file"); }))
        << window->getInfoLabel().getText();

    // triggerClick only posts the click; it takes effect while the next wait pumps messages.
    window->getCloseButton()->triggerClick();
    // Null is tested first because the window can be deleted while messages are pumped.
    EXPECT_TRUE (pumpUntil ([&] { return window == nullptr || window->getInfoLabel().getText() == "Finishing..."; }));
    if (auto* stillOpen = window.getComponent())
    {
        EXPECT_TRUE (stillOpen->isCancelRequested());
        EXPECT_TRUE (stillOpen->isVisible());
    }
    else
    {
        ADD_FAILURE() << "the window went away before its scanner closed it";
    }

    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }));
    // After a timeout the scanner may still be waiting for this thread, and join would then block
    // both; closing the bridge releases it.
    if (! done)
        MessageThreadBridge::close();
    scanner.join();
    EXPECT_TRUE (sawCancel);
    EXPECT_EQ (window.getComponent(), nullptr);
    EXPECT_EQ (manager->getNumWindows(), 0);
}

// At shutdown the bridge is closed before the scanners are joined: nothing waits
// for the message thread any more, and whatever stayed open is deleted at the end.
TEST_F (ScanWindowManagerTest, ClosedBridgeReleasesScannersAndLeavesWindowsForDeletion)
{
    auto windows = openWindows (2);
    ASSERT_NE (windows[0], nullptr);
    ASSERT_NE (windows[1], nullptr);
    juce::Component::SafePointer<ScanWindow> first (windows[0]), second (windows[1]);
    ASSERT_EQ (scanWindowsOnDesktop(), 2);

    // A scanner already waiting for the message thread when the bridge closes.
    ScanWindow* waiting = reinterpret_cast<ScanWindow*> (1);
    // waiting starts as a dummy non-null address that is never dereferenced, so null afterwards
    // shows that openScanWindow returned it.
    std::thread scanner ([&] { waiting = manager->openScanWindow(); });
    juce::Thread::sleep (200);   // not dispatching: its request stays queued
    MessageThreadBridge::close();
    // Nothing is dispatched during join, so it returns only if closing the bridge woke the
    // scanner.
    scanner.join();
    EXPECT_EQ (waiting, nullptr);
    pump (100);                  // the queued request must not run now
    EXPECT_EQ (scanWindowsOnDesktop(), 2);

    ScanWindow* late = reinterpret_cast<ScanWindow*> (1);
    onScannerThread ([&]
    {
        late = manager->openScanWindow();
        // With the bridge closed this returns without deleting the window, which is why two are
        // still counted below.
        manager->closeScanWindow (windows[0]);
    });
    EXPECT_EQ (late, nullptr);
    EXPECT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (manager->getNumWindows(), 2);

    // Deletes the two windows still open. TearDown calls it again, so it has to accept that no
    // instance is left.
    ScanWindowManager::deleteInstance();
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (second.getComponent(), nullptr);
    EXPECT_EQ (scanWindowsOnDesktop(), 0);
    MessageThreadBridge::reopen();
}
