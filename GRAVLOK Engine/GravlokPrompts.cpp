/*
 * Builds the engine's modal boxes. A button's Answer value becomes the result of the modal loop,
 * and scanFile acts on it.
 */
#include "GravlokPrompts.h"

std::unique_ptr<juce::AlertWindow> GravlokPrompts::createVirusPrompt (const juce::String& path)
{
    auto window = std::make_unique<juce::AlertWindow> (
        "Virus Found!",
        "Kestrix has detected following file is infected with GRAVLOK.32 virus! \nIt's recomended to delete this file.\n"
        "\nfile : " + path,
        juce::MessageBoxIconType::WarningIcon);

    // No keyboard shortcuts: a key pressed by chance must not delete anything.
    window->addButton ("Delete all", deleteAllAnswer);
    window->addButton ("Delete", deleteAnswer);
    window->addButton ("Ignore", ignoreAnswer);
    window->addButton ("Ignore all", ignoreAllAnswer);
    return window;
}

// Blocks until the box ends. A result that is none of the first three answers, such as that of a
// closed box, makes scanFile ignore all further finds.
int GravlokPrompts::askVirusFound (const juce::String& path)
{
    auto window = createVirusPrompt (path);
    window->toFront (true);
    const int result = window->runModalLoop();
    window->setVisible (false);
    window.reset();
    return result;
}

// Returns once the box is dismissed, so scanFile waits for that too.
void GravlokPrompts::showCannotRemove (const juce::String& path)
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", "Cannot remove " + path, "OK");
}
