// The boxes the verdicts show: the virus prompt, yes/no questions and error boxes.
// Each is built and run on the message thread. A scanner thread that asks waits
// for the answer; the box itself runs without blocking the message thread, so a
// verdict the message thread starts meanwhile (a "-file" request arriving while a
// prompt is open) can wait for the verdict lock without a deadlock.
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

    // The "Error" box with a warning icon and "OK".
    static void showError (const juce::String& message);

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

    static int show (const Box& box);
};
