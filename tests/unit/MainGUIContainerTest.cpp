/*
 * Drives the content area and the button bar through their public calls and checks where the
 * panels stand, where they are heading and what the tune player is told. Slides advance only while
 * messages are pumped, so a test makes a call, checks what it changed at once, then pumps and
 * checks the resting place. The animator and the registered player are shared state. Tests that
 * register a player therefore destroy their panels, unregister the player and check that the
 * animator is idle, in that order.
 */
#include "music/AboutTune.h"
#include "panels/BackgroundArtwork.h"
#include "panels/MainButonContainer.h"
#include "panels/MainGUIContainer.h"
#include "panels/SharedAnimator.h"

#include "MessageLoop.h"
#include "WindowedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <cmath>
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

    using Panel = MainGUIContainer::Panel;

    // The view is 472 wide. A panel on the left rests exactly one width outside it, while the
    // right position starts at 944, two widths along, so a panel there crosses an empty width
    // before it reaches the view's edge at 472.
    const juce::Rectangle<int> inView { 0, 0, 472, 380 };
    const juce::Rectangle<int> leftOfView { -472, 0, 472, 380 };
    const juce::Rectangle<int> rightOfView { 944, 0, 472, 380 };

    struct FakeTunePlayer : public AboutTunePlayer
    {
        bool isTuneLoaded() const override { return loaded; }
        void playXmSong() override { ++plays; }
        void stopXmSong() override { ++stops; }

        bool loaded = true;
        int plays = 0, stops = 0;
    };

    // Lets tests loop over panels. There is no default branch, so a new enumerator without its own
    // case would switch nothing.
    void show (MainGUIContainer& area, Panel which)
    {
        switch (which)
        {
            case Panel::scan:     area.showScanPanel(); break;
            case Panel::fix:      area.showFixPanel(); break;
            case Panel::settings: area.showSettingsPanel(); break;
            case Panel::update:   area.showUpdatePanel(); break;
            case Panel::about:    area.showAboutPanel(); break;
        }
    }

    // In creation order: the first test uses the index as the child index and takes index 0 as the
    // panel waiting on the right.
    const Panel allPanels[] = { Panel::scan, Panel::fix, Panel::settings, Panel::update, Panel::about };
}

// Members are built in declaration order before the constructor body runs: the player, the front
// end, then the area that takes the front end. This first area is thus constructed before the
// player is registered, and the counts come from what happens afterwards.
class MainGUIContainerTest : public ::testing::Test
{
protected:
    MainGUIContainerTest() { AboutTune::setPlayer (&tune); }

    ~MainGUIContainerTest() override
    {
        // Destroyed by hand, because members go only after this body ends and the last check must
        // see the animator with the panels gone. The player is still registered here, so a call
        // made during destruction reaches a live object.
        area.reset();
        AboutTune::setPlayer (nullptr);
        EXPECT_FALSE (sharedAnimator().isAnimating()) << "a slide outlived its panels";
    }

    juce::Component& panel (Panel which) { return area->getPanel (which); }
    bool animating (Panel which) { return sharedAnimator().isAnimating (&panel (which)); }
    // For a component that is not moving JUCE returns its present bounds, so a destination in view
    // does not by itself prove that a slide is running.
    juce::Rectangle<int> destination (Panel which) { return sharedAnimator().getComponentDestination (&panel (which)); }

    // Switches and lets the slide finish, then forgets the tune calls so far.
    void settleOn (Panel which)
    {
        show (*area, which);
        pumpUntilTheSlidesEnd();
        tune.plays = tune.stops = 0;
    }

    FakeTunePlayer tune;
    TestSupport::WindowedBoxes windowed;
    std::unique_ptr<MainGUIContainer> area = std::make_unique<MainGUIContainer> (windowed.frontEnd);
};

// The scan panel waits on the right for the window's first showing, the others on
// the left; all five are visible children, stacked in creation order.
TEST_F (MainGUIContainerTest, StartsWithTheScanPanelWaitingOnTheRight)
{
    EXPECT_EQ (area->getBounds(), juce::Rectangle<int> (0, 0, 472, 380));
    ASSERT_EQ (area->getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
    {
        auto& p = panel (allPanels[i]);
        EXPECT_EQ (area->getChildComponent (i), &p) << "child " << i;
        EXPECT_TRUE (p.isVisible());
        EXPECT_EQ (p.getBounds(), i == 0 ? rightOfView : leftOfView) << "child " << i;
        EXPECT_FALSE (animating (allPanels[i]));
    }
    EXPECT_EQ (area->getCurrentPanel(), &panel (Panel::scan));
}

// The scan panel is current from the start although it waits out of view, so choosing it must not
// bring it in; revealCurrentPanel does that. The second half repeats the check with a panel at
// rest in view.
TEST_F (MainGUIContainerTest, ChoosingTheCurrentPanelDoesNothing)
{
    area->showScanPanel();
    EXPECT_FALSE (sharedAnimator().isAnimating());
    EXPECT_EQ (panel (Panel::scan).getBounds(), rightOfView);

    settleOn (Panel::about);
    area->showAboutPanel();
    EXPECT_FALSE (sharedAnimator().isAnimating());
    EXPECT_EQ (panel (Panel::about).getBounds(), inView);
    EXPECT_EQ (tune.plays, 0) << "the tune restarted";
    EXPECT_EQ (tune.stops, 0);
}

// Fix to settings: the new panel jumps to the left edge and both slide together,
// the old one out from rest, the new one in at full speed and coming to rest.
TEST_F (MainGUIContainerTest, SwitchingSlidesTheOldPanelOutAndTheNewOneIn)
{
    settleOn (Panel::fix);
    ASSERT_EQ (panel (Panel::fix).getBounds(), inView);

    area->showSettingsPanel();
    EXPECT_EQ (area->getCurrentPanel(), &panel (Panel::settings));
    EXPECT_EQ (panel (Panel::settings).getBounds(), leftOfView);
    EXPECT_EQ (panel (Panel::fix).getBounds(), inView);
    ASSERT_TRUE (animating (Panel::fix));
    ASSERT_TRUE (animating (Panel::settings));
    EXPECT_EQ (destination (Panel::fix), leftOfView);
    EXPECT_EQ (destination (Panel::settings), inView);
    EXPECT_EQ (panel (Panel::fix).getAlpha(), 1.0f);
    EXPECT_EQ (tune.stops, 1) << "stopped although nothing plays: harmless, and what is asked";
    EXPECT_EQ (tune.plays, 0);

    // Early in the slide the incoming panel is well ahead of the leaving one.
    for (int waited = 0; panel (Panel::settings).getX() < -412 && waited < 500; waited += 10)
        pump (10);
    ASSERT_TRUE (animating (Panel::settings)) << "the slide ended at once";
    // Distances from each panel's own start, 0 for the leaving one and -472 for the new one. If
    // the loop ends with the new panel at -412, it has covered 60 pixels, and the old one must
    // have covered fewer than 40.
    const int outgoingMoved = -panel (Panel::fix).getX();
    const int incomingMoved = panel (Panel::settings).getX() + 472;
    EXPECT_GT (incomingMoved, outgoingMoved + 20) << "out " << outgoingMoved << ", in " << incomingMoved;

    pumpUntilTheSlidesEnd();
    EXPECT_FALSE (sharedAnimator().isAnimating());
    EXPECT_EQ (panel (Panel::settings).getBounds(), inView);
    EXPECT_EQ (panel (Panel::fix).getBounds(), leftOfView);
    EXPECT_TRUE (panel (Panel::fix).isVisible());
    EXPECT_EQ (tune.stops, 1);
}

// The tune starts with the about panel and stops with every other one; with no
// tune loaded the player hears nothing at all.
TEST_F (MainGUIContainerTest, TuneFollowsTheAboutPanelOnlyWhenLoaded)
{
    for (const bool loaded : { true, false })
        for (const auto target : allPanels)
        {
            area = std::make_unique<MainGUIContainer> (windowed.frontEnd);
            tune.loaded = loaded;
            // A fresh area already has the scan panel current, and choosing it would stop nothing.
            // Going to the fix panel first makes the choice a real switch.
            if (target == Panel::scan)
                settleOn (Panel::fix);
            tune.plays = tune.stops = 0;

            show (*area, target);
            const bool about = target == Panel::about;
            SCOPED_TRACE (testing::Message() << "panel " << (int) target << (loaded ? ", loaded" : ", no tune"));
            EXPECT_EQ (tune.plays, loaded && about ? 1 : 0);
            EXPECT_EQ (tune.stops, loaded && ! about ? 1 : 0);
            EXPECT_EQ (area->getCurrentPanel(), &panel (target));
            EXPECT_EQ (destination (target), inView);
        }
}

TEST_F (MainGUIContainerTest, ShowingTheWindowSlidesTheCurrentPanelInFromTheRight)
{
    area->revealCurrentPanel();
    EXPECT_EQ (panel (Panel::scan).getBounds(), rightOfView);
    ASSERT_TRUE (animating (Panel::scan));
    EXPECT_EQ (destination (Panel::scan), inView);
    pumpUntilTheSlidesEnd();
    EXPECT_EQ (panel (Panel::scan).getBounds(), inView);
    EXPECT_EQ (tune.plays + tune.stops, 0) << "the scan panel has no tune";

    // Hidden and shown again with the about panel: the tune stops and restarts.
    settleOn (Panel::about);
    area->parkCurrentPanel();
    EXPECT_EQ (panel (Panel::about).getBounds(), rightOfView);
    EXPECT_FALSE (animating (Panel::about));
    EXPECT_EQ (tune.stops, 1);
    EXPECT_EQ (tune.plays, 0);

    area->revealCurrentPanel();
    EXPECT_EQ (tune.plays, 1);
    EXPECT_EQ (destination (Panel::about), inView);
    pumpUntilTheSlidesEnd();
    EXPECT_EQ (panel (Panel::about).getBounds(), inView);
}

TEST_F (MainGUIContainerTest, HidingAndShowingWithoutATuneTouchesNoPlayer)
{
    tune.loaded = false;
    settleOn (Panel::about);
    area->parkCurrentPanel();
    area->revealCurrentPanel();
    EXPECT_EQ (tune.plays + tune.stops, 0);
}

// Hidden in the middle of a slide: the panel must stay parked, or it would be in
// view already at the next showing and not slide in.
TEST_F (MainGUIContainerTest, HidingDuringASlideKeepsThePanelParked)
{
    area->revealCurrentPanel();
    pump (100);
    area->showFixPanel();
    pump (100);
    area->parkCurrentPanel();
    EXPECT_EQ (panel (Panel::fix).getBounds(), rightOfView);
    // A slide still alive for the fix panel would carry it into view during this wait. That is why
    // its bounds are checked twice, right after parking and again once the animator is idle.
    pumpUntilTheSlidesEnd();
    EXPECT_EQ (panel (Panel::fix).getBounds(), rightOfView);
    EXPECT_EQ (panel (Panel::scan).getBounds(), leftOfView) << "the panel that was leaving still leaves";

    area->revealCurrentPanel();
    pumpUntilTheSlidesEnd();
    EXPECT_EQ (panel (Panel::fix).getBounds(), inView);
}

// The artwork under the panels: white with the picture at about a tenth of its
// strength, shifted one pixel left and down and scaled to 501 pixels.
TEST_F (MainGUIContainerTest, PaintsTheArtworkFaintlyOnWhite)
{
    const auto art = juce::ImageCache::getFromMemory (BackgroundArtwork::data, BackgroundArtwork::size);
    ASSERT_EQ (art.getWidth(), 500);
    ASSERT_EQ (art.getHeight(), 500);
    EXPECT_FALSE (art.hasAlphaChannel());

    // Every panel is out of view: only the content area's own painting shows.
    const auto painted = area->createComponentSnapshot (area->getLocalBounds(), true, 1.0f);
    const float alpha = 26.0f / 255.0f;
    double totalError = 0;
    int samples = 0, worst = 0;
    float darkest = 1.0f;
    for (int y = 2; y < 380; y += 7)
        for (int x = 0; x < 470; x += 7)
        {
            // Goes back from a painted pixel to the picture. The centre of column x is x + 0.5,
            // the shift to the left adds 1, the scale is undone, and 0.5 comes off again to give
            // an index: x = 0 gives 1.5 * 500 / 501 - 0.5 = 0.997, so column 1. Rows are shifted
            // the other way, hence y - 0.5. The limits keep the index inside the picture.
            const auto source = art.getPixelAt (juce::jlimit (0, 499, (int) std::lround ((x + 1.5) * 500.0 / 501.0 - 0.5)),
                                                 juce::jlimit (0, 499, (int) std::lround ((y - 0.5) * 500.0 / 501.0 - 0.5)));
            const auto seen = painted.getPixelAt (x, y);
            // Blends one channel over white: 255 stays 255, and 0 becomes 255 - 26 = 229.
            const auto expect = [alpha] (juce::uint8 c) { return 255.0f + ((float) c - 255.0f) * alpha; };
            const int error = (int) std::lround (std::abs (expect (source.getRed()) - seen.getRed())
                                                 + std::abs (expect (source.getGreen()) - seen.getGreen())
                                                 + std::abs (expect (source.getBlue()) - seen.getBlue()));
            worst = juce::jmax (worst, error);
            totalError += error;
            ++samples;
            darkest = juce::jmin (darkest, seen.getPerceivedBrightness());
        }
    EXPECT_LT (totalError / samples, 2.0);
    EXPECT_LT (worst, 40);   // resampled edges
    // Black in the picture is painted as 229 / 255, about 0.9, which lies between the two limits.
    // If no picture were painted, the darkest sample would stay at 1.0 and fail the upper one.
    EXPECT_GT (darkest, 0.85f) << "the artwork is too strong for text on top";
    EXPECT_LT (darkest, 0.95f) << "the artwork does not show";
}

//==============================================================================
namespace
{
    struct NavigationRow
    {
        const char* name;
        const char* text;
        juce::Rectangle<int> bounds;
        Panel panel;
    };

    // Rows are in child order, since the tests use one index for this table and for the children
    // of the bar. Each button starts 56 below the one before: 48 of height and a gap of 8.
    const NavigationRow navigation[] = {
        { "scan button",     "Scan",     { 3, 48, 123, 48 },  Panel::scan },
        { "fix button",      "Fix",      { 3, 104, 123, 48 }, Panel::fix },
        { "settings button", "Settings", { 3, 160, 123, 48 }, Panel::settings },
        { "update button",   "Update",   { 3, 216, 123, 48 }, Panel::update },
        { "about button",    "About",    { 3, 272, 123, 48 }, Panel::about },
    };

    juce::TextButton* findButton (juce::Component& bar, const juce::String& name)
    {
        for (auto* child : bar.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && child->getName() == name)
                return button;
        return nullptr;
    }
}

TEST (MainButonContainer, BarOfFiveSquareButtonsBesideTheContentArea)
{
    TestSupport::WindowedBoxes windowed;
    MainButonContainer bar (windowed.frontEnd);
    EXPECT_EQ (bar.getWidth(), 128);
    EXPECT_EQ (bar.getHeight(), 380);
    ASSERT_EQ (bar.getNumChildComponents(), 6);
    for (int i = 0; i < 5; ++i)
    {
        const auto& row = navigation[i];
        SCOPED_TRACE (row.name);
        auto* button = dynamic_cast<juce::TextButton*> (bar.getChildComponent (i));
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getName(), row.name);
        EXPECT_EQ (button->getButtonText(), row.text);
        EXPECT_EQ (button->getTooltip(), "");
        EXPECT_EQ (button->getConnectedEdgeFlags(), 3);
        EXPECT_TRUE (button->isVisible());
        EXPECT_EQ (button->getBounds(), row.bounds);
    }
    auto& area = bar.getMainGUIContainer();
    EXPECT_EQ (bar.getChildComponent (5), &area);
    EXPECT_TRUE (area.isVisible());
    EXPECT_EQ (area.getBounds(), juce::Rectangle<int> (128, -1, 472, 380));

    // The window gives it its own size; the buttons and the content area stay put.
    bar.setSize (598, 373);
    // The bar now ends at 598 while the content area reaches 128 + 472 = 600, so a layout that
    // fitted its children to the bar would show here.
    EXPECT_EQ (bar.getChildComponent (4)->getBounds(), navigation[4].bounds);
    EXPECT_EQ (area.getBounds(), juce::Rectangle<int> (128, -1, 472, 380));
}

TEST (MainButonContainer, EachButtonBringsItsPanel)
{
    FakeTunePlayer tune;
    // Registered before the bar exists and removed after the inner scope has destroyed it, so the
    // panels are gone before the player is.
    AboutTune::setPlayer (&tune);
    {
        TestSupport::WindowedBoxes windowed;
    MainButonContainer bar (windowed.frontEnd);
        auto& area = bar.getMainGUIContainer();
        // Each step is a real change of panel: scan is current at the start, so its index 0 comes
        // only after the others. The about panel comes first and last, which makes two plays, and
        // the four steps between make the four stops.
        for (const int i : { 4, 1, 2, 3, 0, 4 })
        {
            const auto& row = navigation[i];
            SCOPED_TRACE (row.name);
            auto* button = findButton (bar, row.name);
            ASSERT_NE (button, nullptr);
            button->triggerClick();
            // triggerClick only posts the click, so messages must run before the panel changes.
            // The next click comes without waiting for the slide to end.
            pump (30);
            EXPECT_EQ (area.getCurrentPanel(), &area.getPanel (row.panel));
            EXPECT_EQ (sharedAnimator().getComponentDestination (&area.getPanel (row.panel)), inView);
        }
        EXPECT_EQ (tune.plays, 2);   // about, twice
        EXPECT_EQ (tune.stops, 4);
    }
    AboutTune::setPlayer (nullptr);
    EXPECT_FALSE (sharedAnimator().isAnimating());
}
