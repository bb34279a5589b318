/*
 * Builds the about panel without showing it on screen and checks its children, reached by their
 * index, against fixed texts, bounds and styles. Each test gets a new temporary folder, which is
 * handed to ConfigStore before a panel is made; the panel's credits come from Credits.txt in that
 * folder. A test therefore has to write the file before it constructs the panel that should show
 * it. Panels are locals of the test bodies, so they are gone before TearDown removes the store and
 * then the folder.
 */
#include "panels/AboutGUI.h"
#include "KestrixVersion.h"
#include "settings/ConfigStore.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    class AboutGUITest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The random 64-bit suffix keeps runs at the same time out of each other's folders.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-about-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            ConfigStore::createInstance (folder.getFullPathName());
        }
        void TearDown() override
        {
            ConfigStore::deleteInstance();
            folder.deleteRecursively();
        }

        // Gives the child at index as a Kind. The index must exist and the child must really be of
        // that type, since the cast result is used unchecked.
        template <typename Kind>
        static Kind& child (AboutGUI& panel, int index)
        {
            return *dynamic_cast<Kind*> (panel.getChildComponent (index));
        }

        juce::File folder;
    };
}

TEST_F (AboutGUITest, ChildrenInCreationOrderWithTheirBoundsAndStyle)
{
    AboutGUI panel;
    EXPECT_EQ (panel.getWidth(), 472);
    EXPECT_EQ (panel.getHeight(), 380);
    // Fatal on a mismatch, because everything below addresses children 0 to 5.
    ASSERT_EQ (panel.getNumChildComponents(), 6);
    // Listed by child index, not from top to bottom: child 2, the window title, is the highest at
    // y 16.
    const juce::Rectangle<int> labels[] = { { 136, 80, 272, 24 }, { 136, 32, 256, 24 }, { 136, 16, 150, 24 }, { 136, 96, 200, 24 } };
    for (int i = 0; i < 4; ++i)
    {
        auto& label = child<juce::Label> (panel, i);
        EXPECT_EQ (label.getBounds(), labels[i]) << i;
        EXPECT_EQ (label.getName(), "new label");
        EXPECT_FALSE (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick());
        EXPECT_EQ (label.getFont().getHeight(), 15.0f);
        EXPECT_TRUE (label.isVisible());
        // The whole line fits its width.
        EXPECT_LE (label.getFont().getStringWidthFloat (label.getText()), (float) label.getWidth() - 4) << label.getText();
    }
    EXPECT_EQ (child<juce::Label> (panel, 2).getText(), KX_WINDOW_TITLE);

    auto& link = child<juce::HyperlinkButton> (panel, 4);
    EXPECT_EQ (link.getButtonText(), "Visit Web Site");
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (24, 120, 80, 19));
    EXPECT_EQ (link.getURL().toString (false), AboutGUI::webSiteUrl());
    EXPECT_EQ (link.getTooltip(), AboutGUI::webSiteUrl());

    auto& credits = child<juce::TextEditor> (panel, 5);
    EXPECT_EQ (credits.getName(), "new text editor");
    EXPECT_EQ (credits.getBounds(), juce::Rectangle<int> (16, 144, 440, 208));
    EXPECT_TRUE (credits.isMultiLine());
    EXPECT_TRUE (credits.isReadOnly());
    EXPECT_FALSE (credits.isCaretVisible());
    EXPECT_FALSE (credits.isPopupMenuEnabled());
    // The alpha byte is 0, so the background is fully transparent.
    EXPECT_EQ (credits.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00FFFFFF));
    EXPECT_EQ (credits.findColour (juce::TextEditor::outlineColourId), juce::Colours::black);
}

TEST_F (AboutGUITest, CreditsAreReadOnceFromTheInstallationFolder)
{
    {
        AboutGUI withoutFile;   // no Credits.txt: empty, and no message
        EXPECT_TRUE (child<juce::TextEditor> (withoutFile, 5).getText().isEmpty());
    }
    const char utf8[] = "Kestrix\r\nLine two\r\n\r\nLine four \xc3\xbc\r\n";
    // The - 1 keeps the string's closing zero byte out of the file.
    folder.getChildFile ("Credits.txt").replaceWithData (utf8, sizeof (utf8) - 1);
    AboutGUI panel;
    auto& credits = child<juce::TextEditor> (panel, 5);
    juce::StringArray lines;
    lines.addLines (credits.getText());
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], "Kestrix");
    EXPECT_EQ (lines[1], "Line two");
    EXPECT_EQ (lines[2], "");
    EXPECT_EQ (lines[3], juce::String (juce::CharPointer_UTF8 ("Line four \xc3\xbc")));
    {
        // Plain 8-bit text (not UTF-8) comes out as its characters too.
        const char latin1[] = "caf\xe9\r\nnext\r\n";
        // The byte e9 followed by a line end is not valid UTF-8, so the panel has to read it as a
        // single 8-bit character; the expected text spells the same letter as c3 a9.
        folder.getChildFile ("Credits.txt").replaceWithData (latin1, sizeof (latin1) - 1);
        AboutGUI eightBit;
        juce::StringArray eightBitLines;
        eightBitLines.addLines (child<juce::TextEditor> (eightBit, 5).getText());
        ASSERT_GE (eightBitLines.size(), 2);
        EXPECT_EQ (eightBitLines[0], juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")));
        EXPECT_EQ (eightBitLines[1], "next");
    }
    // Changing the file later changes nothing shown.
    folder.getChildFile ("Credits.txt").replaceWithText ("other");
    // credits belongs to the panel built before both later rewrites of the file and must still
    // show the first text.
    EXPECT_TRUE (credits.getText().startsWith ("Kestrix"));
}
