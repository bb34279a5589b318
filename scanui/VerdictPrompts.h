// The boxes of the scanning core: the virus prompt, yes/no questions and message
// boxes. Each is built and run on the message thread. A worker thread that asks waits
// for the answer through the message-thread bridge; the box itself runs without
// blocking the message thread, so a verdict the message thread starts meanwhile (a
// "-file" request arriving while a prompt is open) can wait for the verdict lock
// without a deadlock.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class VerdictPrompts
{
public:
    // The virus prompt's return values; 0 when no prompt could be shown.
    enum VirusAnswer { noAnswer = 0, deleteAllAnswer = 1, deleteAnswer = 2, ignoreAnswer = 3, ignoreAllAnswer = 4 };

    // "Virus Found!": the risk and path in the message, the digests in a label.
    static int askVirusFound (const juce::String& path, const juce::String& risk,
                              const juce::String& sha1, const juce::String& md5);

    // A question box with "Yes" and "No"; false for "No", for closing the box, and
    // when it cannot be shown (the program is shutting down).
    static bool askYesNo (const juce::String& title, const juce::String& message);

    // A message box with one button. From a worker thread, a box not yet shown is
    // dropped once withdrawUnshownWhen says so.
    static void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             const juce::String& button, const std::function<bool()>& withdrawUnshownWhen = {});

    // Builds the virus prompt (message thread); the label stays owned by the caller
    // and must outlive the window.
    struct VirusPrompt
    {
        std::unique_ptr<juce::Label> detailLabel;
        std::unique_ptr<juce::AlertWindow> window;
    };
    static std::unique_ptr<VirusPrompt> createVirusPrompt (const juce::String& path, const juce::String& risk,
                                                           const juce::String& sha1, const juce::String& md5);

private:
    using ResultCallback = std::function<void (int)>;

    // A box shown either modally on the message thread (runModal) or without
    // blocking it, reporting its result later (launch).
    struct Box
    {
        std::function<int()> runModal;
        std::function<void (ResultCallback)> launch;
    };

    static int show (const Box& box, const std::function<bool()>& withdrawUnshownWhen = {});
};
