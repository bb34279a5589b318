/*
 * Puts up message boxes and hands back the user's answer as an int, whichever thread asks. Each
 * public function fills a Box with two ways of running the same dialog, and show() picks one by
 * the calling thread. The message thread runs the box in a modal loop. A scanner thread has it
 * launched through the bridge, then sleeps until the box's callback fills a shared record. An
 * answer of 0 also stands for a box that was never shown or a wait ended by shutdown.
 */
#include "scanning/VerdictPrompts.h"
#include "scanning/MessageThreadBridge.h"
#include "scanning/RiskText.h"

#include <atomic>

namespace
{
    // The answer a scanner thread waits for.
    struct PendingAnswer : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<PendingAnswer>;

        // The value is stored before the signal, so a woken waiter reads the answer and not the
        // initial 0.
        void finish (int value)
        {
            result = value;
            done.signal();
        }

        // Manual reset: once signalled it stays so, and an answer given before the wait begins is
        // not lost.
        juce::WaitableEvent done { true };
        std::atomic<int> result { 0 };
    };
}

int VerdictPrompts::show (const Box& box)
{
    // Waiting here on the message thread would block the very loop that has to deliver the click.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        int result = 0;
        MessageThreadBridge::call ([&] { result = box.runModal(); });   // refused at shutdown
        return result;
    }

    PendingAnswer::Ptr pending (new PendingAnswer());
    // This call returns once the box is launched, not once it is answered; the wait for the user
    // comes below.
    const auto launched = MessageThreadBridge::call ([&]
    {
        // The callback holds its own reference, so the record outlives a caller that has stopped
        // waiting.
        box.launch ([pending] (int value) { pending->finish (value); });
    });
    if (! launched)
        return 0;

    // Closing the bridge at shutdown releases the wait; the box may still be
    // answered later, into the pending record alone.
    while (! pending->done.wait (50))
        if (MessageThreadBridge::isClosed())
            return 0;

    return pending->result;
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
    // The number given to each button is what the modal loop or callback reports: a click on
    // "Delete" makes askVirusFound return 2.
    window.addButton ("Delete all", deleteAllAnswer);
    window.addButton ("Delete", deleteAnswer);
    window.addButton ("Ignore", ignoreAnswer);
    window.addButton ("Ignore all", ignoreAllAnswer);

    prompt->detailLabel = std::make_unique<juce::Label> ("detailLabel", "sha1 : " + sha1 + "\nmd5 : " + md5);
    auto& label = *prompt->detailLabel;
    label.setSize (400, 50);
    // The digests read like the message above them, whatever the colour scheme.
    label.setColour (juce::Label::textColourId, window.findColour (juce::AlertWindow::textColourId));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The window doesn't take ownership of the label, hence the prompt keeps both.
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
        // The window goes before the label it still refers to.
        prompt->window.reset();
        prompt->detailLabel.reset();
        return result;
    };
    box.launch = [&] (ResultCallback onResult)
    {
        // Shared because the callback has to be copyable and must keep the window and label alive
        // after launch returns.
        std::shared_ptr<VirusPrompt> prompt = createVirusPrompt (path, risk, sha1, md5);
        auto* window = prompt->window.get();
        window->toFront (true);
        // The final false leaves deletion to the prompt, which already owns the window.
        window->enterModalState (true, juce::ModalCallbackFunction::create ([prompt, onResult] (int result)
        {
            prompt->window->setVisible (false);
            prompt->window.reset();
            prompt->detailLabel.reset();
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
        // Mapped to 1 and 0 to match what the asynchronous box passes its callback.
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

void VerdictPrompts::showError (const juce::String& message)
{
    Box box;
    box.runModal = [&]
    {
        juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon, "Error", message, "OK");
        return 0;
    };
    box.launch = [&] (ResultCallback onResult)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", message, "OK",
                                                nullptr, juce::ModalCallbackFunction::create (onResult));
    };
    // The result is dropped, but a scanner thread still waits here until the box is dismissed or
    // the bridge closes.
    show (box);
}
