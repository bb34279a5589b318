/*
 * Puts the history window's questions to the user in modal JUCE windows, each call returning once
 * the user has answered. Questions and messages share one mapping from kind to icon. The folder
 * chooser lives on the stack of its call: the browser, the dialog around it, then the frame, an
 * order that their references to each other require.
 */
#include "panels/WindowedHistoryDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // A thin frame around a window without a drop shadow, as the alert boxes have.
    class Outline : public juce::Component, private juce::ComponentListener
    {
    public:
        explicit Outline (juce::Component& windowToFrame) : window (windowToFrame)
        {
            // The frame covers the whole window, so clicks must pass through it to the controls
            // below.
            setInterceptsMouseClicks (false, false);
            window.addAndMakeVisible (this);
            window.addComponentListener (this);
            setBounds (window.getLocalBounds());
        }

        // The window must still exist here, so a frame has to be destroyed before the window it
        // frames.
        ~Outline() override { window.removeComponentListener (this); }

        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colour (0xFFF3C450).darker (0.9f));   // the alert boxes' outline
            g.drawRect (getLocalBounds());
        }

    private:
        // Also called for a plain move, when the local bounds are the same and nothing changes.
        void componentMovedOrResized (juce::Component&, bool, bool) override { setBounds (window.getLocalBounds()); }
        // A child added later would lie over the frame, so the frame goes back on top; false
        // leaves the keyboard focus where it is.
        void componentChildrenChanged (juce::Component&) override { toFront (false); }

        juce::Component& window;
    };

    // Warnings and errors look the same, question or not; the flag matters just for information,
    // which gets the question mark when an answer is wanted.
    juce::MessageBoxIconType iconOf (HistoryActions::Dialogs::Kind kind, bool question)
    {
        switch (kind)
        {
            case HistoryActions::Dialogs::Kind::warning:
            case HistoryActions::Dialogs::Kind::error:
                return juce::MessageBoxIconType::WarningIcon;
            case HistoryActions::Dialogs::Kind::information:
                break;
        }
        return question ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::InfoIcon;
    }
}

bool WindowedHistoryDialogs::ask (Kind kind, const juce::String& title, const juce::String& message)
{
    // True for "Yes"; dismissing the box counts as "No".
    return juce::AlertWindow::showOkCancelBox (iconOf (kind, true), title, message, "Yes", "No");
}

void WindowedHistoryDialogs::tell (Kind kind, const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBox (iconOf (kind, false), title, message, "OK");
}

juce::File WindowedHistoryDialogs::chooseFolder (const juce::File& initial)
{
    // As the custom-definition tools ask for their files.
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                        initial, nullptr, nullptr);
    // JUCE labels the name box "file:" whatever the browser chooses.
    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "file:")
            label->setText ("folder:", juce::dontSendNotification);
    // Holds a reference to the browser, which is declared first so that it outlives the dialog.
    // The false turns off the overwrite warning.
    juce::FileChooserDialogBox dialog ("Restore to folder", "Please choose a folder to restore the file to...",
                                       browser, false, juce::Colours::whitesmoke);
    // Wine paints JUCE's drop shadow as a thick black frame (docs/platform.md).
    dialog.setDropShadowEnabled (false);
    // Declared after the dialog, so it is destroyed first and can still remove itself as listener.
    const Outline outline (dialog);
    if (! dialog.show())
        return {};
    // A name typed in may not be an existing folder. That gives an empty File, the same as
    // cancelling, so the caller cannot tell the two apart.
    const auto chosen = browser.getSelectedFile (0);
    return chosen.isDirectory() ? chosen : juce::File();
}
