/*
 * Builds a fixed-size panel of labels, a link, a read-only text box and a logo, and fills the box
 * from Credits.txt in the installation folder. The constructor does nearly all the work: it
 * creates the children, loads the logo, sets the size, then puts in the version and the credits.
 * Setting the size runs resized(), which uses the children without null checks, so they must exist
 * by then. The credits are read once, so a later change to the file shows only in a new panel.
 */
#include "panels/AboutGUI.h"
#include "KestrixVersion.h"
#include "panels/LogoArtwork.h"
#include "panels/PanelLabel.h"
#include "panels/PanelSize.h"
#include "settings/ConfigStore.h"

#ifndef KX_WEB_SITE_URL
#define KX_WEB_SITE_URL "https://www.kestrix.org/"
#endif

namespace
{
    // The parent only shows the label and does not own it; the caller must keep the returned
    // pointer for as long as the label should be seen.
    std::unique_ptr<juce::Label> makeLabel (juce::Component& parent, const juce::String& text)
    {
        auto label = std::make_unique<PanelLabel> (text);
        parent.addAndMakeVisible (*label);
        return label;
    }

    // Without an installation folder, or when the file cannot be opened, the result is an empty
    // string and the credits box stays blank; the user is not told.
    juce::String readCredits()
    {
        auto* settings = ConfigStore::getInstance();
        if (! settings->hasInstallationFolder())
            return {};
        juce::FileInputStream in (settings->getFolderFile ("Credits.txt"));
        if (in.failedToOpen())
            return {};
        juce::MemoryBlock bytes;
        in.readIntoMemoryBlock (bytes);
        // UTF-8 when the bytes are UTF-8 (the toolkit alone would read it as 8-bit
        // text); anything else as the toolkit reads it (byte-order marks, 8-bit).
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto size = (int) bytes.getSize();
        // The size test comes first because an empty file has no text[0]. Byte-order marks begin
        // with EF, FE or FF, so a first byte below EF rules them out. An "é" stored as C3 A9
        // passes as UTF-8; a lone E9 followed by a space fails the validity check and is read as
        // 8-bit text.
        if (size > 0 && (unsigned char) text[0] < 0xEF && juce::CharPointer_UTF8::isValidString (text, size))
            return juce::String::fromUTF8 (text, size);
        return juce::String::createStringFromData (bytes.getData(), size);
    }
}

juce::String AboutGUI::webSiteUrl()
{
    return KX_WEB_SITE_URL;
}

AboutGUI::AboutGUI()
{
    developerLabel = makeLabel (*this, "Developed by the Kestrix team");
    buildToolLabel = makeLabel (*this, "Built with JUCE 7 and mingw-w64");
    versionLabel = makeLabel (*this, "Kestrix v2.6.X");
    contactLabel = makeLabel (*this, "E-mail: team@kestrix.org");

    webLink = std::make_unique<juce::HyperlinkButton> ("Visit Web Site", juce::URL (webSiteUrl()));
    addAndMakeVisible (*webLink);
    webLink->setTooltip (webSiteUrl());

    creditsEditor = std::make_unique<juce::TextEditor> ("new text editor", (juce::juce_wchar) 0);
    addAndMakeVisible (*creditsEditor);
    creditsEditor->setMultiLine (true, true);
    creditsEditor->setReturnKeyStartsNewLine (true);
    creditsEditor->setReadOnly (true);
    creditsEditor->setScrollbarsShown (true);
    creditsEditor->setCaretVisible (false);
    creditsEditor->setPopupMenuEnabled (false);
    // The alpha byte is 0, so the box has no fill and the content area's background shows behind
    // the black text.
    creditsEditor->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00FFFFFF));
    creditsEditor->setColour (juce::TextEditor::outlineColourId, juce::Colours::black);
    creditsEditor->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    creditsEditor->setText ({});

    // The result is an invalid image if the data cannot be decoded, which is why paint() tests it
    // before drawing.
    logo = juce::ImageCache::getFromMemory (LogoArtwork::data, LogoArtwork::size);

    setSize (PanelSize::width, PanelSize::height);
    // Replaces the text the label was created with, so the title shown is the one KX_WINDOW_TITLE
    // holds.
    versionLabel->setText (KX_WINDOW_TITLE, juce::dontSendNotification);
    creditsEditor->setText (readCredits(), true);
}

AboutGUI::~AboutGUI()
{
    developerLabel.reset();
    buildToolLabel.reset();
    versionLabel.reset();
    contactLabel.reset();
    webLink.reset();
    creditsEditor.reset();
    logo = {};
}

void AboutGUI::paint (juce::Graphics& g)
{
    // No fill: the content area's background shows through.
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // Only the alpha of the colour set above matters here: images are drawn with the context's
    // opacity, so the logo appears at 60 percent, scaled to 100 by 100 pixels.
    if (logo.isValid())
        g.drawImage (logo, 15, 17, 100, 100, 0, 0, logo.getWidth(), logo.getHeight());
}

void AboutGUI::resized()
{
    developerLabel->setBounds (136, 80, 272, 24);
    buildToolLabel->setBounds (136, 32, 256, 24);
    versionLabel->setBounds (136, 16, 150, 24);
    contactLabel->setBounds (136, 96, 200, 24);
    webLink->setBounds (24, 120, 80, 19);
    creditsEditor->setBounds (16, 144, 440, 208);
}
