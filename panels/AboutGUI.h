// The about panel of the main window's content area: version, credit lines, a link
// to the product web site, the logo and the credits file. The content area plays the
// about tune while this panel is in view; the panel itself plays nothing.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AboutGUI : public juce::Component
{
public:
    AboutGUI();
    ~AboutGUI() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The product web site: the link's target and its tooltip.
    static juce::String webSiteUrl();

private:
    std::unique_ptr<juce::Label> developerLabel;
    std::unique_ptr<juce::Label> buildToolLabel;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<juce::Label> contactLabel;
    std::unique_ptr<juce::HyperlinkButton> webLink;
    std::unique_ptr<juce::TextEditor> creditsEditor;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutGUI)
};
