#include "look/KestrixLookAndFeel.h"

namespace
{
    // The alert window lays its text out beside an 80 pixel wide icon column.
    constexpr int iconColumnWidth = 80;
    constexpr int edgeGap = 10;
    constexpr int textTop = 18;
    constexpr int iconSize = 48;   // level with the title, inside the icon column
    const juce::Rectangle<float> iconArea (edgeGap + (iconColumnWidth - iconSize) / 2 - 4, textTop, iconSize, iconSize);
    constexpr int titleAndGap = 40;   // the alert window's space above the message text
    const juce::Identifier grownForText ("kestrixGrownForText");   // once per box

    // Words too long for a line (most often a path) are broken after a backslash
    // where one lies in the latter half of the line, else where the line is full.
    juce::String breakLongWords (const juce::String& text, const juce::Font& font, float width)
    {
        juce::String result, word;
        auto flush = [&]
        {
            while (word.length() > 1 && font.getStringWidthFloat (word) > width)
            {
                int fit = 1;
                while (fit < word.length() && font.getStringWidthFloat (word.substring (0, fit + 1)) <= width)
                    ++fit;
                int cut = word.substring (0, fit).lastIndexOfChar ('\\') + 1;
                if (cut <= fit / 2)
                    cut = fit;
                result << word.substring (0, cut) << "\n";
                word = word.substring (cut);
            }
            result << word;
            word.clear();
        };
        for (auto c : text)
        {
            if (c == ' ' || c == '\n')
            {
                flush();
                result << juce::String::charToString (c);
            }
            else
                word << juce::String::charToString (c);
        }
        flush();
        return result;
    }
}

KestrixLookAndFeel::KestrixLookAndFeel() : juce::LookAndFeel_V4 (getLightColourScheme())
{
    // The light scheme's outline vanishes against whitesmoke and a white desktop.
    setColour (juce::AlertWindow::outlineColourId, juce::Colour (amber).darker (0.9f));
}

juce::AlertWindow* KestrixLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The same buttons and keys as every JUCE look, without V4's oversized margins,
    // so the message boxes match the custom virus prompt.
    return juce::LookAndFeel_V2::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                    numButtons, associatedComponent);
}

void KestrixLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                       const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (alert.getLocalBounds(), 1);

    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        drawAlertIcon (g, alert.getAlertType(), iconArea);
        iconSpace = iconColumnWidth;
    }

    const juce::Rectangle<int> textBounds (textArea.getX() + iconSpace, textTop,
                                           textArea.getWidth() - iconSpace, alert.getHeight() - textTop);
    const auto available = (float) textBounds.getWidth();
    if (textLayout.getWidth() <= available + 0.5f)
    {
        textLayout.draw (g, textBounds.toFloat());
        return;
    }

    // The alert window lets a word longer than a line run out of the box.
    const auto messageFont = getAlertWindowMessageFont();
    const auto message = alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
    juce::AttributedString text;
    text.append (alert.getName(), getAlertWindowTitleFont());
    text.append ("\n\n" + breakLongWords (message, messageFont, available), messageFont);
    text.setColour (alert.findColour (juce::AlertWindow::textColourId));
    text.setJustification (iconSpace > 0 ? juce::Justification::topLeft : juce::Justification::centredTop);
    juce::TextLayout wrapped;
    wrapped.createLayoutWithBalancedLineLengths (text, available);

    // Until the box has grown the text would run over the buttons: it waits a frame.
    const auto extra = (int) std::ceil (wrapped.getHeight() - textLayout.getHeight());
    if (extra > 0 && ! alert.getProperties().contains (grownForText))
    {
        makeRoomForText (alert, titleAndGap + (int) textLayout.getHeight(), extra);
        return;
    }
    wrapped.draw (g, textBounds.toFloat());
}

void KestrixLookAndFeel::makeRoomForText (juce::AlertWindow& alert, int textBottom, int extra)
{
    // Not while painting: the box grows, and what lies below the text moves down.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::AlertWindow> (&alert), textBottom, extra]
    {
        if (auto* window = safe.getComponent())
            growBelowText (*window, textBottom, extra);
    });
}

void KestrixLookAndFeel::growBelowText (juce::AlertWindow& alert, int textBottom, int extra)
{
    if (alert.getProperties().contains (grownForText))
        return;
    alert.getProperties().set (grownForText, true);
    for (auto* child : alert.getChildren())
        if (child->getY() >= textBottom - 2)
            child->setTopLeftPosition (child->getX(), child->getY() + extra);
    alert.setBounds (alert.getBounds().withSizeKeepingCentre (alert.getWidth(), alert.getHeight() + extra));
}

void KestrixLookAndFeel::drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
{
    juce::Path shape;
    juce::juce_wchar character = '?';
    auto glyphArea = area;
    if (type == juce::MessageBoxIconType::WarningIcon)
    {
        character = '!';
        shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(),
                           area.getX(), area.getBottom());
        shape = shape.createPathWithRoundedCorners (4.0f);
        glyphArea = area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.05f);
    }
    else
    {
        if (type == juce::MessageBoxIconType::InfoIcon)
            character = 'i';
        shape.addEllipse (area);
        glyphArea = area.reduced (area.getWidth() * 0.18f);
    }

    const juce::Colour face (amber);
    g.setColour (face);
    g.fillPath (shape);
    g.setColour (face.darker (0.6f));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    g.setColour (juce::Colour (0xFF3B2C05));
    g.setFont (juce::Font (glyphArea.getHeight(), juce::Font::bold));
    g.drawText (juce::String::charToString (character), glyphArea, juce::Justification::centred, false);
}

int KestrixLookAndFeel::getAlertBoxWindowFlags()
{
    // No drop shadow: without a compositor (Wine on X) it shows as a black frame.
    return juce::ComponentPeer::windowAppearsOnTaskbar;
}

int KestrixLookAndFeel::getAlertWindowButtonHeight()
{
    return 30;
}
