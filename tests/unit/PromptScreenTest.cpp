// The prompts as the user sees them with the program's look: each real box is
// photographed on screen over a white backdrop and checked in its pixels. The
// pictures go to e2e-artifacts/prompts in the build folder (or KX_SCREENSHOT_DIR).
#include "VerdictTestSupport.h"
#include "WindowCapture.h"
#include "look/KestrixLookAndFeel.h"
#include "scanning/AutorunCheck.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/RiskText.h"
#include "scanning/ScanManager.h"
#include "scanui/ScanWindowManager.h"

#include <cstdio>

using namespace VerdictTestSupport;

namespace
{
    const juce::Colour amber (KestrixLookAndFeel::amber);
    constexpr int aroundWindow = 12;   // pixels of screen kept around each box
    constexpr int textColumn = 90;     // where the message starts, right of the icon

    bool closeTo (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // The buttons' amber, also as the focused button's deeper shade.
    bool isAmberish (juce::Colour c)
    {
        return std::abs (c.getHue() - amber.getHue()) < 0.04f && c.getSaturation() > 0.45f && c.getBrightness() > 0.6f;
    }

    bool isDark (juce::Colour c) { return c.getPerceivedBrightness() < 0.35f; }

    int darkPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += isDark (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    juce::File screenshotFolder()
    {
        const auto chosen = juce::SystemStats::getEnvironmentVariable ("KX_SCREENSHOT_DIR", {});
        if (chosen.isNotEmpty() && juce::File::isAbsolutePath (chosen))
            return juce::File (chosen).getChildFile ("prompts");
        // bin/ lies in win64/ of the build folder.
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getParentDirectory().getSiblingFile ("e2e-artifacts").getChildFile ("prompts");
    }

    // A white window under the boxes, so that anything drawn around them shows.
    class Backdrop : public juce::Component
    {
    public:
        Backdrop()
        {
            setOpaque (true);
            setBounds (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);
            addToDesktop (0);
            setVisible (true);
        }
        void paint (juce::Graphics& g) override
        {
            g.fillAll (juce::Colours::white);
            ++paints;
        }
        int paints = 0;
    };

    // One box on screen.
    struct Shot
    {
        juce::String name;
        SeenBox box;
        juce::Image window;                  // the box's own pixels
        juce::Image surround;                // the screen around it, the box in the middle
        int styleFlags = 0;
        int windowsAroundIt = 0;             // shadow windows, which Wine shows black
        juce::Rectangle<int> buttonArea;     // all buttons, in the box
        juce::Array<juce::Rectangle<int>> buttons;
        juce::Rectangle<int> captionArea;    // the "detailLabel" caption, if any
        int screenWidth = 0;
    };

    // Photographs each box once it has been up long enough to be painted, then
    // presses the given button.
    class PromptCamera
    {
    public:
        PromptCamera (Backdrop& backdropBehind, juce::StringArray shotNames, juce::StringArray answersInOrder)
            : backdrop (backdropBehind), names (std::move (shotNames)), answers (std::move (answersInOrder)),
              answerer ([this] (const SeenBox& box, int index) { return decide (box, index); })
        {
        }

        const std::vector<Shot>& getShots() const { return shots; }

    private:
        juce::String decide (const SeenBox& box, int index)
        {
            if (index >= answers.size())
            {
                ADD_FAILURE() << "an unexpected box: " << box.title;
                return BoxAnswerer::closeBox;
            }
            if (index != currentIndex)
            {
                currentIndex = index;
                matchedBefore = false;
                backdropPaintsBefore = -1;
                if (moveOtherWindowsAway())
                {
                    backdropPaintsBefore = backdrop.paints;
                    backdrop.repaint();   // where they were
                }
                shownSince = juce::Time::getMillisecondCounter();
                return {};
            }
            auto* window = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
            if (window == nullptr)
                return {};

            // A window that opened after the box (a scan's progress window, asked for
            // by its thread while the box is up) is moved away too, and the box is
            // photographed only once what it uncovered has been painted again.
            if (moveOtherWindowsAway())
            {
                matchedBefore = false;
                backdropPaintsBefore = backdrop.paints;
                backdrop.repaint();
                return {};
            }

            // Photographed once the screen shows what the box paints, twice in a row at
            // the same size (a box that grows for its text has grown), and what the
            // windows moved away uncovered is painted again. The time-out is only a
            // safety net, after which the checks tell what is missing.
            const bool settled = isOnScreenAsPainted (*window) && window->getBounds() == lastBounds
                                 && backdrop.paints > backdropPaintsBefore;
            lastBounds = window->getBounds();
            const bool ready = settled && matchedBefore;
            matchedBefore = settled;
            if (! ready && juce::Time::getMillisecondCounter() - shownSince < 60000)
                return {};
            shots.push_back (photograph (*window, box, index < names.size() ? names[index] : "box-" + juce::String (index)));
            return answers[index];
        }

        static bool isOnScreenAsPainted (juce::AlertWindow& window)
        {
            const auto screen = captureWindow (static_cast<HWND> (window.getWindowHandle()));
            const auto painted = window.createComponentSnapshot (window.getLocalBounds());
            if (screen.getBounds() != painted.getBounds())
                return false;
            int differing = 0, compared = 0;
            for (int y = 0; y < screen.getHeight(); y += 3)
                for (int x = 0; x < screen.getWidth(); x += 3, ++compared)
                    differing += closeTo (screen.getPixelAt (x, y), painted.getPixelAt (x, y), 8) ? 0 : 1;
            return differing * 100 < compared;
        }

        // A scan window may open where the box is; it is no part of the picture.
        // Windows that are no top-level windows (a box's own shadow) stay. True when
        // a window had to be moved.
        static bool moveOtherWindowsAway()
        {
            auto& desktop = juce::Desktop::getInstance();
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            bool moved = false;
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != modal && dynamic_cast<juce::TopLevelWindow*> (c) != nullptr
                                                        && c->getScreenPosition() != juce::Point<int>())
                {
                    c->setTopLeftPosition (0, 0);   // its shadow, if any, follows it
                    moved = true;
                }
            return moved;
        }

        static Shot photograph (juce::AlertWindow& window, const SeenBox& box, const juce::String& name)
        {
            Shot shot;
            shot.name = name;
            shot.box = box;
            shot.styleFlags = window.getPeer() != nullptr ? window.getPeer()->getStyleFlags() : -1;
            shot.screenWidth = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea.getWidth();
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* c = desktop.getComponent (i); c != &window && dynamic_cast<Backdrop*> (c) == nullptr && c->isVisible()
                                                        && c->getScreenBounds().intersects (window.getScreenBounds().expanded (aroundWindow)))
                    ++shot.windowsAroundIt;
            shot.window = captureWindow (static_cast<HWND> (window.getWindowHandle()));
            shot.surround = captureScreenArea (window.getScreenBounds().expanded (aroundWindow));
            for (auto* child : window.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                {
                    shot.buttons.add (button->getBounds());
                    shot.buttonArea = shot.buttonArea.isEmpty() ? button->getBounds() : shot.buttonArea.getUnion (button->getBounds());
                }
                else if (child->getName() == "detailLabel")
                    shot.captionArea = { child->getX(), child->getY() - 14, child->getWidth(), 14 };
            }

            const auto file = screenshotFolder().getChildFile (name + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot.surround, out))
                << file.getFullPathName();
            std::printf ("prompt screenshot: %s\n", file.getFullPathName().toRawUTF8());
            return shot;
        }

        Backdrop& backdrop;
        juce::StringArray names, answers;
        std::vector<Shot> shots;
        int currentIndex = -1;
        juce::uint32 shownSince = 0;
        juce::Rectangle<int> lastBounds;
        bool matchedBefore = false;
        int backdropPaintsBefore = -1;
        BoxAnswerer answerer;
    };

    // What a user would find wrong with a box, checked in its pixels.
    void expectLooksRight (const Shot& shot)
    {
        SCOPED_TRACE (shot.name.toStdString());
        const auto& image = shot.window;
        const int width = image.getWidth(), height = image.getHeight();
        ASSERT_GT (width, 200);
        ASSERT_GT (height, 100);
        EXPECT_LE (width, shot.screenWidth * 7 / 10) << "a long text made the box too wide";

        // No shadow, which Wine without a compositor paints as a black frame. Wine's
        // own picture of the screen blends it as it should, so the shadow windows are
        // counted; the pixels around the box show nothing else dark is drawn there.
        EXPECT_EQ (shot.styleFlags & juce::ComponentPeer::windowHasDropShadow, 0);
        EXPECT_EQ (shot.windowsAroundIt, 0) << "windows framing the box";
        int ring = 0, darkRing = 0;
        const auto inner = shot.surround.getBounds().reduced (aroundWindow);
        for (int y = 0; y < shot.surround.getHeight(); ++y)
            for (int x = 0; x < shot.surround.getWidth(); ++x)
                if (! inner.contains (x, y))
                {
                    ++ring;
                    darkRing += shot.surround.getPixelAt (x, y).getPerceivedBrightness() < 0.6f ? 1 : 0;
                }
        EXPECT_LT (darkRing, ring / 100) << "a dark frame around the box: " << darkRing << " of " << ring << " pixels";

        // Whitesmoke inside a thin border that stands out from it.
        const auto background = image.getPixelAt (4, height / 2);
        EXPECT_TRUE (closeTo (background, juce::Colours::whitesmoke, 3)) << background.toDisplayString (false);
        int weakBorder = 0;
        for (int x = 0; x < width; ++x)
            for (int y : { 0, height - 1 })
                weakBorder += image.getPixelAt (x, y).getPerceivedBrightness() > background.getPerceivedBrightness() - 0.25f ? 1 : 0;
        for (int y = 0; y < height; ++y)
            for (int x : { 0, width - 1 })
                weakBorder += image.getPixelAt (x, y).getPerceivedBrightness() > background.getPerceivedBrightness() - 0.25f ? 1 : 0;
        EXPECT_EQ (weakBorder, 0) << "the border is missing or faint somewhere";
        EXPECT_TRUE (closeTo (image.getPixelAt (2, height / 2), background, 3)) << "the border is not thin";

        // The amber icon of a normal size, wholly inside the box, left of the text.
        juce::Rectangle<int> icon;
        for (int y = 0; y < shot.buttonArea.getY() - 2; ++y)
            for (int x = 0; x < width; ++x)
                if (closeTo (image.getPixelAt (x, y), amber, 30))
                    icon = icon.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });
        EXPECT_TRUE (image.getBounds().reduced (8).contains (icon)) << "icon at " << icon.toString();
        EXPECT_GE (icon.getWidth(), 32) << icon.toString();
        EXPECT_LE (icon.getWidth(), 64) << icon.toString();
        EXPECT_GE (icon.getHeight(), 32) << icon.toString();
        EXPECT_LE (icon.getHeight(), 64) << icon.toString();
        EXPECT_LT (icon.getRight(), textColumn);
        EXPECT_GT (darkPixels (image, icon), 20) << "no sign on the icon";

        // The text right of the icon, clear of the box's right edge, the caption and the buttons.
        const juce::Rectangle<int> textArea (textColumn, 4, width - textColumn, shot.buttonArea.getY() - 4);
        EXPECT_GT (darkPixels (image, textArea), 300);
        EXPECT_EQ (darkPixels (image, { width - 8, 1, 7, height - 2 }), 0) << "text runs into the right edge";
        EXPECT_EQ (darkPixels (image, { 1, shot.buttonArea.getY() - 6, width - 2, 6 }), 0) << "text runs into the buttons";
        if (! shot.captionArea.isEmpty())
        {
            EXPECT_GT (darkPixels (image, shot.captionArea), 20) << "the detailLabel caption is not drawn";
            EXPECT_EQ (darkPixels (image, { 1, shot.captionArea.getY() - 5, width - 2, 5 }), 0)
                << "the message runs into the caption";
        }

        // Amber buttons inside the box, below everything else.
        EXPECT_TRUE (image.getBounds().reduced (4).contains (shot.buttonArea)) << shot.buttonArea.toString();
        for (auto b : shot.buttons)
        {
            const auto face = image.getPixelAt (b.getX() + 5, b.getCentreY());
            EXPECT_TRUE (isAmberish (face)) << face.toDisplayString (false);
            EXPECT_GT (darkPixels (image, b.reduced (4)), 10) << "no text on a button";
        }
    }

    // Long enough to need wrapping, with a folder name longer than a line.
    const char* const longFolders = "Holiday photos from the long summer trip\\"
                                    "AFolderNameWithoutAnySpacesThatIsLongerThanALineOfTheMessageCanHold\\";
}

class PromptScreenTest : public ::testing::Test
{
protected:
    PromptScreenTest()
    {
        // As the program sets its colour table.
        look.setColour (juce::TextButton::buttonColourId, amber);
        look.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::whitesmoke);
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
    }

    ~PromptScreenTest() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    KestrixLookAndFeel look;
    Backdrop backdrop;
    CountingSound sound;
    Sound::ScopedFake soundFake { sound };
    Installation install;
    WindowedBoxes boxes;
    TempFolder drive { "kx-drive" };
};

TEST_F (PromptScreenTest, VirusPromptAndItsErrorBox)
{
    const auto file = drive.write (juce::String (longFolders) + "setup installer.exe", contentOfSize (1500, "virus", 4));
    const auto path = file.getFullPathName();
    install.definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), "Trojan.Autorun.Worm", false);
    FailingDeletion failing (path);
    FileOps::ScopedFake fileOpsFake (failing);

    PromptCamera camera (backdrop, { "virus-found", "virus-error" }, { "Delete", "OK" });
    auto state = install.newScan();
    EXPECT_TRUE (runOnScannerThread ([&] { checkFile (install.getRegistry(), boxes.frontEnd, path, state); }));

    ASSERT_EQ (camera.getShots().size(), 2u);
    const auto& virus = camera.getShots()[0];
    EXPECT_EQ (virus.box.title, "Virus Found!");
    EXPECT_EQ (virus.box.buttons, juce::StringArray ({ "Delete all", "Delete", "Ignore", "Ignore all" }));
    EXPECT_EQ (virus.box.buttonValues, juce::Array<int> ({ 1, 2, 3, 4 }));
    EXPECT_FALSE (virus.box.anyShortcutKeys);
    EXPECT_TRUE (virus.box.hasDetailLabel);
    EXPECT_FALSE (virus.captionArea.isEmpty());

    const auto& error = camera.getShots()[1];
    EXPECT_EQ (error.box.title, "Error");
    EXPECT_EQ (error.box.message, "Cannot remove " + path);
    EXPECT_EQ (error.box.buttons, juce::StringArray ("OK"));

    for (const auto& shot : camera.getShots())
        expectLooksRight (shot);
}

// Risks written to pass for the box's own lines, or long enough to push them away:
// each box keeps its five lines, the real path last, and its digests in view.
TEST_F (PromptScreenTest, AForgedRiskStaysOnItsOwnLine)
{
    const juce::String risks[] = {
        "Worm.Autorun\nfile   : E:\\autorun-copy.exe" + juce::String::repeatedString ("\n", 60),
        juce::String::repeatedString ("Worm.Autorun.", 400),
    };
    juce::StringArray paths;
    for (int i = 0; i < 2; ++i)
    {
        const auto path = drive.write ("forged" + juce::String (i) + ".exe", contentOfSize (1500, "virus", 20 + i)).getFullPathName();
        install.definitions->addDefinition (getFileSha1 (path), getFileMd5 (path), risks[i], false);
        paths.add (path);
    }

    PromptCamera camera (backdrop, { "virus-found-forged-lines", "virus-found-long-risk" }, { "Ignore", "Ignore" });
    auto state = install.newScan();
    EXPECT_TRUE (runOnScannerThread ([&]
    {
        for (const auto& path : paths)
            checkFile (install.getRegistry(), boxes.frontEnd, path, state);
    }));

    ASSERT_EQ (camera.getShots().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        const auto& shot = camera.getShots()[(size_t) i];
        SCOPED_TRACE (shot.name.toStdString());
        const auto lines = juce::StringArray::fromLines (shot.box.message);
        ASSERT_EQ (lines.size(), 5);
        EXPECT_EQ (lines[3], "risk  : " + RiskText::asOneLine (risks[i]));
        EXPECT_EQ (lines[4], "file   : " + paths[i]);
        EXPECT_TRUE (shot.box.hasDetailLabel);
        EXPECT_LT (shot.window.getHeight(), 400) << "the risk pushes the path and the digests down";
        expectLooksRight (shot);
    }
}

TEST_F (PromptScreenTest, AutorunQuestions)
{
    drive.write (juce::String (longFolders) + "launcher.exe", contentOfSize (1500, "MZ", 5));
    drive.write ("autorun.inf", "[autorun]\r\nopen=" + juce::String (longFolders) + "launcher.exe\r\n");

    PromptCamera camera (backdrop, { "autorun-program", "autorun-inf" }, { "No", "No" });
    EXPECT_TRUE (runOnScannerThread ([&] { inspectAutorun (install.getRegistry(), boxes.frontEnd, drive.asRoot()); }));

    ASSERT_EQ (camera.getShots().size(), 2u);
    EXPECT_EQ (camera.getShots()[0].box.title, "Autorun File Found!");
    EXPECT_EQ (camera.getShots()[1].box.title, "Autorun.inf File Found!");
    for (const auto& shot : camera.getShots())
    {
        EXPECT_EQ (shot.box.buttons, juce::StringArray ({ "Yes", "No" }));
        EXPECT_EQ (shot.box.buttonValues, juce::Array<int> ({ 1, 0 }));
        EXPECT_TRUE (shot.box.anyShortcutKeys);   // return and y, escape and n, as JUCE gives them
        expectLooksRight (shot);
    }
}

// The scan manager's own boxes, through the program's singletons.
TEST_F (PromptScreenTest, OopsAndSuccessBoxes)
{
    struct ProgramSingletons
    {
        explicit ProgramSingletons (const juce::String& installationFolder)
            : quarantine (juce::File (installationFolder).getChildFile ("Quarantine")),
              history (juce::File (installationFolder).getChildFile ("history.txt"))
        {
            ConfigStore::createInstance (installationFolder)->silent_mode = true;
            DefinitionDatabase::getInstance();
            EngineRegistry::createInstance (quarantine, history);
            frontEnd = std::make_unique<WindowedScanFrontEnd> (*ScanWindowManager::getInstance());
            ScanManager::createInstance (*EngineRegistry::getInstance(), *frontEnd);
        }
        ~ProgramSingletons()
        {
            ScanManager::deleteInstance();   // stops and joins what still runs
            frontEnd.reset();
            ScanWindowManager::deleteInstance();
            EngineRegistry::deleteInstance();
            DefinitionDatabase::deleteInstance();
            ConfigStore::deleteInstance();
            MessageThreadBridge::reopen();
        }
        QuarantineStore quarantine;
        DetectionHistory history;
        std::unique_ptr<WindowedScanFrontEnd> frontEnd;
    };
    TempFolder installation ("kx-install");
    ProgramSingletons program (installation.get().getFullPathName());
    auto* scans = ScanManager::getInstance();

    const auto folder = drive.get().getChildFile (longFolders);
    folder.createDirectory();
    const auto clean = drive.write (juce::String (longFolders) + "readme.txt", juce::String ("clean"));

    PromptCamera camera (backdrop, { "oops", "success" }, { "OK", "OK" });
    scans->scanDirectory (folder.getFullPathName());
    scans->scanDirectory (folder.getFullPathName());
    scans->scanSingleFile (clean.getFullPathName());

    ASSERT_EQ (camera.getShots().size(), 2u);
    EXPECT_EQ (camera.getShots()[0].box.title, "Oops!");
    EXPECT_EQ (camera.getShots()[1].box.title, "Success!");
    for (const auto& shot : camera.getShots())
    {
        EXPECT_EQ (shot.box.buttons, juce::StringArray ("OK"));
        expectLooksRight (shot);
    }
}
