#include "panels/WindowedHistoryDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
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
    juce::FileChooserDialogBox dialog ("Restore to folder", "Please choose a folder to restore the file to...",
                                       browser, false, juce::Colours::whitesmoke);
    if (! dialog.show())
        return {};
    const auto chosen = browser.getSelectedFile (0);
    return chosen.isDirectory() ? chosen : juce::File();
}
