#include "panels/MainButonContainer.h"
#include "panels/MainGUIContainer.h"
#include "panels/SharedAnimator.h"
#include "WindowCapture.h"
#include "KestrixVersion.h"

#include "MessageLoop.h"
#include "WindowedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdlib>
#include <memory>

namespace
{
    using TestSupport::pump;

    // Until the slides have ended, however slow a loaded machine paints them, and a
    // moment more for the last frame.
    void pumpUntilTheSlidesEnd()
    {
        TestSupport::pumpUntil ([] { return ! sharedAnimator().isAnimating(); });
        pump (50);
    }

    bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() < 0.4f)
                    ++count;
        return count;
    }

    // Pixels of one area that differ clearly between two screenshots: another panel's own
    // text may lie where the scan panel's is, but it is not the same text.
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (std::abs (a.getPixelAt (x, y).getPerceivedBrightness() - b.getPixelAt (x, y).getPerceivedBrightness()) > 0.4f)
                    ++count;
        return count;
    }

    // The main window as the program builds it, with the navigation bar as content.
    class ContentWindow : public juce::DocumentWindow
    {
    public:
        ContentWindow() : DocumentWindow (KX_WINDOW_TITLE, juce::Colours::white, DocumentWindow::closeButton, false)
        {
            setUsingNativeTitleBar (false);
            setResizable (false, false);
            setContentOwned (new MainButonContainer (windowed.frontEnd), false);
            centreWithSize (600, 400);
            addToDesktop (getDesktopWindowStyleFlags());
        }

        ~ContentWindow() override { clearContentComponent(); }   // before the front end its panels use

        MainButonContainer& content() { return *static_cast<MainButonContainer*> (getContentComponent()); }
        void closeButtonPressed() override {}

    private:
        TestSupport::WindowedBoxes windowed;
    };
}

// The program's look: the light scheme with amber buttons.
class MainContentScreen : public ::testing::Test
{
protected:
    MainContentScreen()
    {
        lookAndFeel.setColour (juce::TextButton::buttonColourId, amber);
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        window = std::make_unique<ContentWindow>();
    }

    ~MainContentScreen() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::Image onScreen() { return captureWindow (static_cast<HWND> (window->getWindowHandle())); }

    // The components have a frame some time before a loaded machine puts it on the
    // screen: pumps until the window's pixels pass the check.
    void pumpUntilOnScreen (const std::function<bool (const juce::Image&)>& shows)
    {
        TestSupport::pumpUntil ([&] { return shows (onScreen()); });
    }

    // The window's pixels; saved as NAME.png when KX_SCREENSHOT_DIR names a folder
    // (a Windows path), and held on screen for KX_SCREENSHOT_HOLD_MS.
    juce::Image screenshot (const juce::String& name)
    {
        const auto hold = juce::SystemStats::getEnvironmentVariable ("KX_SCREENSHOT_HOLD_MS", "0").getIntValue();
        if (hold > 0)
            pump (hold);
        auto image = onScreen();
        const auto folder = juce::SystemStats::getEnvironmentVariable ("KX_SCREENSHOT_DIR", {});
        if (folder.isNotEmpty() && juce::File::isAbsolutePath (folder))
        {
            auto file = juce::File (folder).getChildFile (name + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
        }
        return image;
    }

    // Where a point of the content component lands in the window's pixels.
    juce::Point<int> inWindow (juce::Point<int> contentPoint)
    {
        return contentPoint + window->getContentComponent()->getScreenPosition() - window->getScreenPosition();
    }

    juce::Rectangle<int> inWindow (juce::Rectangle<int> contentArea)
    {
        return contentArea + inWindow (juce::Point<int>());
    }

    // A panel's rectangle, in the content component (the content area sits at 128, -1).
    static juce::Rectangle<int> onPanel (int x, int y, int w, int h) { return { 128 + x, -1 + y, w, h }; }

    const juce::Colour amber { 0xFFF3C450 };
    juce::LookAndFeel_V4 lookAndFeel { juce::LookAndFeel_V4::getLightColourScheme() };
    std::unique_ptr<ContentWindow> window;
};

// GCC 12 inlines the button bar's unique_ptr accessor into this long test and then
// warns of a null pointer on a path that the fixture never takes (the bar owns its
// panels from construction to destruction).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
TEST_F (MainContentScreen, EachPanelSlidesIntoViewLegibly)
{
    window->setVisible (true);
    auto& area = window->content().getMainGUIContainer();
    area.revealCurrentPanel();
    pumpUntilTheSlidesEnd();
    // Photographed once the panel's last line of text is on the screen, not only laid out.
    const auto lastLine = inWindow (onPanel (34, 249, 240, 24));
    pumpUntilOnScreen ([lastLine] (const juce::Image& image) { return darkPixels (image, lastLine) > 150; });

    auto shot = screenshot ("1-scan");
    auto pixel = [&shot, this] (int x, int y)
    {
        const auto at = inWindow (juce::Point<int> (x, y));
        return shot.getPixelAt (at.x, at.y);
    };

    EXPECT_TRUE (closeTo (pixel (1, 5), juce::Colour (0xFFF5C305), 3)) << pixel (1, 5).toDisplayString (false);
    EXPECT_TRUE (closeTo (pixel (1, 360), juce::Colour (0xFFF5C305), 3));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE (closeTo (pixel (12, 60 + 56 * i), amber, 24)) << "button " << i << ": " << pixel (12, 60 + 56 * i).toDisplayString (false);
    // The navigation texts, dark on amber.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT (darkPixels (shot, inWindow (juce::Rectangle<int> (20, 56 + 56 * i, 90, 32))), 15) << "button " << i;

    // The scan panel's instructions, in black on the faint artwork.
    const juce::Rectangle<int> scanLines[] = { onPanel (32, 56, 392, 16), onPanel (34, 72, 264, 24), onPanel (32, 144, 384, 24),
                                               onPanel (34, 162, 262, 24), onPanel (32, 232, 376, 24), onPanel (34, 249, 240, 24) };
    for (auto line : scanLines)
        EXPECT_GT (darkPixels (shot, inWindow (line)), 150) << line.toString();
    const juce::Image scanShot = shot.createCopy();
    const int scanText = darkPixels (scanShot, inWindow (scanLines[0]));
    const auto buttonFace = pixel (128 + 312 + 8, -1 + 96 + 16);
    EXPECT_TRUE (closeTo (buttonFace, amber, 24)) << buttonFace.toDisplayString (false);

    // Background: near white, but the artwork is there (the shield's dark field).
    const auto plain = pixel (128 + 450, 10);
    EXPECT_GT (plain.getPerceivedBrightness(), 0.9f);
    const auto shield = pixel (128 + 175, -1 + 251);
    EXPECT_GT (shield.getPerceivedBrightness(), 0.8f);
    EXPECT_LT (shield.getPerceivedBrightness(), 0.95f) << shield.toDisplayString (false);

    struct Step { const char* button; MainGUIContainer::Panel panel; const char* shotName; };
    const Step steps[] = {
        { "fix button",      MainGUIContainer::Panel::fix,      "2-fix" },
        { "settings button", MainGUIContainer::Panel::settings, "3-settings" },
        { "update button",   MainGUIContainer::Panel::update,   "4-update" },
        { "about button",    MainGUIContainer::Panel::about,    "5-about" },
        { "scan button",     MainGUIContainer::Panel::scan,     "6-scan-again" },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.button);
        juce::Button* button = nullptr;
        auto& bar = window->content();
        for (int i = 0; i < bar.getNumChildComponents(); ++i)
            if (bar.getChildComponent (i)->getName() == step.button)
                button = dynamic_cast<juce::Button*> (bar.getChildComponent (i));
        ASSERT_NE (button, nullptr);
        button->triggerClick();   // clicked by a message of its own: the slide starts later
        TestSupport::pumpUntil ([&] { return area.getCurrentPanel() == &area.getPanel (step.panel)
                                             && area.getPanel (step.panel).getBounds() == juce::Rectangle<int> (0, 0, 472, 380); });
        pumpUntilTheSlidesEnd();
        EXPECT_EQ (area.getCurrentPanel(), &area.getPanel (step.panel));
        EXPECT_EQ (area.getPanel (step.panel).getBounds(), juce::Rectangle<int> (0, 0, 472, 380));
        // The slide has ended in the components; a loaded machine puts the last frame on
        // the screen later, so the window is photographed until it shows what is expected.
        const auto expected = [&] (int differing)
        {
            return step.panel == MainGUIContainer::Panel::scan ? differing < 20 : differing > scanText / 3;
        };
        const auto firstLine = inWindow (scanLines[0]);
        pumpUntilOnScreen ([&] (const juce::Image& image) { return expected (differingPixels (image, scanShot, firstLine)); });
        shot = screenshot (step.shotName);
        const int changed = differingPixels (shot, scanShot, inWindow (scanLines[0]));
        if (step.panel == MainGUIContainer::Panel::scan)
            EXPECT_LT (changed, 20) << "the scan panel's text is back in place";
        else
            EXPECT_GT (changed, scanText / 3) << "the scan panel is still in view";
    }
}
#pragma GCC diagnostic pop
