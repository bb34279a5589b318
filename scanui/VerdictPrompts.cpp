/*
 * Describes each box as a pair of functions, and show() picks one by the calling thread. On the
 * message thread runModal builds the box, runs it until it is answered and returns the number.
 * From another thread launch goes to the bridge, opens the box without blocking and hands the
 * number to a callback later. Both ways must give the same numbers for the same answer, since the
 * callers of show() cannot tell which one ran.
 */
#include "scanui/VerdictPrompts.h"
#include "scanui/MessageThreadBridge.h"
#include "scanning/RiskText.h"

int VerdictPrompts::show (const Box& box, const std::function<bool()>& withdrawUnshownWhen)
{
    // On the message thread the box runs modally where it is asked for.
    if (juce::MessageManager::existsAndIsCurrentThread())
        return MessageThreadBridge::isClosed() ? 0 : box.runModal();   // refused at shutdown

    // An empty result becomes 0, which is noAnswer for the virus prompt and "No" for askYesNo().
    return MessageThreadBridge::ask (box.launch, withdrawUnshownWhen).value_or (0);
}

//==============================================================================
std::unique_ptr<VerdictPrompts::VirusPrompt> VerdictPrompts::createVirusPrompt (const juce::String& path,
                                                                                const juce::String& risk,
                                                                                const juce::String& sha1,
                                                                                const juce::String& md5)
{
    auto prompt = std::make_unique<VirusPrompt>();
    prompt->window = std::make_unique<juce::AlertWindow> (
        "Virus Found!",
        "Kestrix has detected following file is similar to virus file! \nIt's recomended to delete this file.\n\nrisk  : "
            + RiskText::asOneLine (risk) + "\nfile   : " + path,
        juce::MessageBoxIconType::WarningIcon);

    auto& window = *prompt->window;
    // The number given to a button is what the modal loop or the callback receives. Escape ends
    // the box with 0, which is noAnswer.
    window.addButton ("Delete all", deleteAllAnswer);
    window.addButton ("Delete", deleteAnswer);
    window.addButton ("Ignore", ignoreAnswer);
    window.addButton ("Ignore all", ignoreAllAnswer);

    prompt->detailLabel = std::make_unique<juce::Label> ("detailLabel", "sha1 : " + sha1 + "\nmd5 : " + md5);
    auto& label = *prompt->detailLabel;
    // The size is set before the label is added, because the window lays itself out around the
    // size its custom component has then.
    label.setSize (400, 50);
    // The digests read like the message above them, whatever the colour scheme.
    label.setColour (juce::Label::textColourId, window.findColour (juce::AlertWindow::textColourId));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    window.addCustomComponent (&label);
    return prompt;
}

int VerdictPrompts::askVirusFound (const juce::String& path, const juce::String& risk,
                                   const juce::String& sha1, const juce::String& md5)
{
    Box box;
    box.runModal = [&]
    {
        auto prompt = createVirusPrompt (path, risk, sha1, md5);
        prompt->window->toFront (true);
        const int result = prompt->window->runModalLoop();
        prompt->window->setVisible (false);
        // The window goes first, as it still points to the label as its custom component.
        prompt->window.reset();
        prompt->detailLabel.reset();
        return result;
    };
    box.launch = [&] (ResultCallback onResult)
    {
        std::shared_ptr<VirusPrompt> prompt = createVirusPrompt (path, risk, sha1, md5);
        auto* window = prompt->window.get();
        window->toFront (true);
        // This returns at once and the callback runs after launch has ended, so it holds prompt
        // and onResult by value; a reference to either would dangle. The final false keeps JUCE
        // from deleting the window, which belongs to prompt.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([prompt, onResult] (int result)
        {
            prompt->window->setVisible (false);
            prompt->window.reset();
            prompt->detailLabel.reset();
            // Reported last, so the answer goes out only when the box is off the screen and
            // destroyed.
            onResult (result);
        }), false);
    };
    return show (box);
}

bool VerdictPrompts::askYesNo (const juce::String& title, const juce::String& message)
{
    Box box;
    box.runModal = [&]
    {
        // Turned into 1 and 0, the numbers the asynchronous box passes to its callback, so one
        // comparison with 1 serves both ways.
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message,
                                                   "Yes", "No") ? 1 : 0;
    };
    box.launch = [&] (ResultCallback onResult)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Yes", "No",
                                            nullptr, juce::ModalCallbackFunction::create (onResult));
    };
    return show (box) == 1;
}

void VerdictPrompts::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                                  const juce::String& button, const std::function<bool()>& withdrawUnshownWhen)
{
    Box box;
    // The 0 only fills the return type, as showMessage() drops the result.
    box.runModal = [&]
    {
        juce::AlertWindow::showMessageBox (icon, title, message, button);
        return 0;
    };
    box.launch = [&] (ResultCallback onResult)
    {
        juce::AlertWindow::showMessageBoxAsync (icon, title, message, button, nullptr,
                                                juce::ModalCallbackFunction::create (onResult));
    };
    show (box, withdrawUnshownWhen);
}
