// Everything the scanning core asks of the user or shows: the virus prompt, the
// yes/no questions, message boxes and a scan's progress. The core decides and
// deletes; how a question reaches the user is the front end's. The program's front
// end is the windows of scanui/ (WindowedScanFrontEnd); the tests use one that
// answers from a table without any window.
#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

// A scan's progress as its window shows it. Any thread.
class ScanProgress
{
public:
    virtual ~ScanProgress() = default;

    // The newest text and value win; 0..1 is a fraction, anything else the busy animation.
    virtual void setInfoText (const juce::String& text) = 0;
    virtual void setProgress (double value) = 0;
    // The user asked the scan to stop (the window's close button).
    virtual bool isCancelRequested() const = 0;
    // The window goes; later calls do nothing. Also done by the destructor.
    virtual void close() = 0;
};

class ScanFrontEnd
{
public:
    virtual ~ScanFrontEnd() = default;

    // The virus prompt's four answers; none when no prompt could be shown or it was
    // closed without a button.
    enum class VirusAnswer { none = 0, deleteAll = 1, deleteFile = 2, ignore = 3, ignoreAll = 4 };

    enum class BoxIcon { info, warning };
    struct Box
    {
        BoxIcon icon;
        juce::String title;
        juce::String message;
        juce::String button = "OK";
    };

    // Each waits for the user's answer, from any thread.
    // "Virus Found!": the risk and path in the message, the digests beneath.
    virtual VirusAnswer askVirusFound (const juce::String& path, const juce::String& risk,
                                       const juce::String& sha1, const juce::String& md5) = 0;
    // A question box with "Yes" and "No"; false for "No", for closing it, and when it
    // cannot be shown.
    virtual bool askYesNo (const juce::String& title, const juce::String& message) = 0;
    // A message box with one button. A box not yet on screen is dropped once
    // withdrawUnshownWhen says so (a cancelled task whose box could no longer show).
    virtual void showBox (const Box& box, const std::function<bool()>& withdrawUnshownWhen = {}) = 0;

    // The "Error" box: a warning icon and "OK".
    void showError (const juce::String& message) { showBox ({ BoxIcon::warning, "Error", message, "OK" }); }

    // A new progress window; null when none can open any more (closing down).
    virtual std::unique_ptr<ScanProgress> openProgress() = 0;

    // When the program begins to end, for good: every ask still waiting returns
    // unanswered, later ones at once.
    virtual void close() = 0;
    // Closed: from then on a scan changes nothing (deletes no file, adds no definition,
    // hands no file to an engine), so a scan that the end of the session left behind in
    // a system call writes nothing when it comes back.
    virtual bool isClosed() const = 0;
};
