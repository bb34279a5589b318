// The program's look: JUCE's light scheme, with alert boxes drawn to match the
// rest of the program (a plain box with a thin border, an amber icon inside it)
// and without the drop shadow that Wine paints as a black frame.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KestrixLookAndFeel : public juce::LookAndFeel_V4
{
public:
    KestrixLookAndFeel();

    static constexpr juce::uint32 amber = 0xFFF3C450;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;

private:
    static void makeRoomForText (juce::AlertWindow&, int textBottom, int extra);
    static void growBelowText (juce::AlertWindow&, int textBottom, int extra);
    static void drawAlertIcon (juce::Graphics&, juce::MessageBoxIconType, juce::Rectangle<float> area);
};
