#include "WindowCapture.h"
#include "scanui/ScanWindow.h"
#include "KestrixVersion.h"

#include "MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>
#include <memory>
#include <thread>
#include <windows.h>

namespace
{
    using TestSupport::pump;

    juce::ProgressBar* findProgressBar (juce::Component& window)
    {
        for (auto* child : window.getChildren())
            if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
                return bar;
        return nullptr;
    }

    bool closeTo (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 16 && std::abs (a.getGreen() - b.getGreen()) < 16
            && std::abs (a.getBlue() - b.getBlue()) < 16;
    }

    bool isAmber (juce::Colour c)
    {
        return std::abs (c.getRed() - 0xF3) < 24 && std::abs (c.getGreen() - 0xC4) < 24 && std::abs (c.getBlue() - 0x50) < 24;
    }
}

// The program's colours: the light scheme with an amber progress bar.
class ScanWindowTest : public ::testing::Test
{
protected:
    ScanWindowTest()
    {
        lookAndFeel.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xFFF3C450));
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<ScanWindow>();
    }

    ~ScanWindowTest() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::LookAndFeel_V4 lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    std::unique_ptr<ScanWindow> window;
};

TEST_F (ScanWindowTest, IsTheSmallTopmostWindowTheInstallerFinds)
{
    auto* hwnd = static_cast<HWND> (window->getWindowHandle());
    ASSERT_NE (hwnd, nullptr);   // on the desktop, though not yet shown
    EXPECT_FALSE (window->isVisible());

    char title[64] {};
    GetWindowTextA (hwnd, title, (int) sizeof (title));
    EXPECT_STREQ (title, KX_WINDOW_TITLE);
    EXPECT_NE (GetWindowLongPtrW (hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    RECT r {};
    GetWindowRect (hwnd, &r);
    EXPECT_EQ (r.right - r.left, 400);
    EXPECT_EQ (r.bottom - r.top, 150);

    // Its WM_ENDSESSION has to reach the program: the live native window is subclassed.
    EXPECT_NE (GetWindowLongPtrW (hwnd, GWLP_WNDPROC), (LONG_PTR) GetClassLongPtrW (hwnd, GCLP_WNDPROC));

    EXPECT_NE (window->getCloseButton(), nullptr);
    EXPECT_EQ (window->getMinimiseButton(), nullptr);
    EXPECT_EQ (window->getMaximiseButton(), nullptr);
    EXPECT_EQ (window->getInfoLabel().getName(), "infoLabel");
    EXPECT_EQ (window->getInfoLabel().getText(), "PleaseWait...");
    EXPECT_EQ (window->slotIndex, -1);
    EXPECT_FALSE (window->isCancelRequested());
}

// An installer of an earlier version sends its WM_ENDSESSION to the first window of the
// title, often a scan window: it runs what the application installed, and nothing once
// that is withdrawn.
TEST_F (ScanWindowTest, EndSessionRunsTheInstalledHandler)
{
    auto* hwnd = static_cast<HWND> (window->getWindowHandle());
    int endings = 0;
    ScanWindow::setSessionEndHandler ([&endings] { ++endings; });
    SendMessageW (hwnd, WM_ENDSESSION, 0, 0);
    SendMessageW (hwnd, WM_SETTINGCHANGE, 0, 0);
    EXPECT_EQ (endings, 1);

    ScanWindow::setSessionEndHandler (nullptr);
    SendMessageW (hwnd, WM_ENDSESSION, 0, 0);
    EXPECT_EQ (endings, 1);
}

// Another thread publishes; the label changes, with notification, only on the
// window's own timer, and the newest text wins.
TEST_F (ScanWindowTest, ShowsTheNewestPublishedStateOnItsTimer)
{
    struct Counter : public juce::Label::Listener
    {
        void labelTextChanged (juce::Label* label) override { ++changes; last = label->getText(); }
        int changes = 0;
        juce::String last;
    } counter;
    window->getInfoLabel().addListener (&counter);

    std::thread scanner ([this]
    {
        window->setInfoText ("E:\\first.exe");
        window->setInfoText ("E:\\second.exe");
        window->setProgress (0.5);
    });
    scanner.join();
    EXPECT_EQ (window->getInfoLabel().getText(), "PleaseWait...");   // nothing dispatched yet

    pump (300);
    EXPECT_EQ (window->getInfoLabel().getText(), "E:\\second.exe");
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (counter.last, "E:\\second.exe");

    auto* bar = findProgressBar (*window);
    ASSERT_NE (bar, nullptr);
    ASSERT_NE (bar->getAccessibilityHandler(), nullptr);
    EXPECT_DOUBLE_EQ (bar->getAccessibilityHandler()->getValueInterface()->getCurrentValue(), 0.5);

    window->getInfoLabel().removeListener (&counter);
}

// What the user sees on screen: the newest text in black on snow and the amber
// bar half way along a track that stands out from the background, in the native
// window's own pixels, not only in what JUCE would paint.
// KX_SCREENSHOT_HOLD_MS keeps the window up for a screenshot.
TEST_F (ScanWindowTest, ScreenShowsTheNewestStateLegibly)
{
    window->setTopLeftPosition (312, 310);
    window->setVisible (true);
    pump (300);
    window->setInfoText ("E:\\Games\\setup.exe");
    window->setProgress (0.5);
    pump (1200);   // the bar moves towards a new value over about 600 ms

    const auto screen = captureWindow (static_cast<HWND> (window->getWindowHandle()));
    const auto painted = window->createComponentSnapshot (window->getLocalBounds());
    ASSERT_EQ (screen.getWidth(), 400);

    int differing = 0;
    for (int y = 70; y < 130; ++y)
        for (int x = 10; x < 390; ++x)
            if (! closeTo (screen.getPixelAt (x, y), painted.getPixelAt (x, y)))
                ++differing;
    EXPECT_LT (differing, 50) << "the window on screen is not what it paints";

    int darkTextPixels = 0;
    for (int y = 100; y < 130; ++y)
        for (int x = 10; x < 390; ++x)
            if (screen.getPixelAt (x, y).getPerceivedBrightness() < 0.35f)
                ++darkTextPixels;
    EXPECT_GT (darkTextPixels, 60);

    const auto background = screen.getPixelAt (200, 140);
    EXPECT_GT (background.getPerceivedBrightness(), 0.9f);
    EXPECT_TRUE (isAmber (screen.getPixelAt (40, 80))) << screen.getPixelAt (40, 80).toDisplayString (false);
    EXPECT_TRUE (isAmber (screen.getPixelAt (170, 80)));
    const auto track = screen.getPixelAt (330, 80);
    EXPECT_FALSE (isAmber (track));
    EXPECT_GT (background.getPerceivedBrightness() - track.getPerceivedBrightness(), 0.08f)
        << "the empty part of the bar is lost on the background: " << track.toDisplayString (false);

    const auto hold = juce::SystemStats::getEnvironmentVariable ("KX_SCREENSHOT_HOLD_MS", "0").getIntValue();
    if (hold > 0)
        pump (hold);
}
