// The online update: a modal progress window whose thread fetches "manifest.xml" and
// "update.xml" from the base address in the registry and merges the new definitions.
#pragma once

#include "KestrixVersion.h"
#include "settings/XmlDocumentTree.h"
#include "updates/SignedDocumentFetch.h"
#include <juce_gui_basics/juce_gui_basics.h>

class DefinitionDatabase;
class ScanFrontEnd;

class OnlineUpdateTask : public juce::ThreadWithProgressWindow
{
public:
    // The new definitions go into the database; the closing message to the front end.
    OnlineUpdateTask (ScanFrontEnd& frontEnd, DefinitionDatabase& definitions);
    ~OnlineUpdateTask() override;

    void run() override;

    static constexpr const char* baseUrlPath = "HKEY_LOCAL_MACHINE\\Software\\Kestrix\\uurl";
    static constexpr const char* stampPath = "HKEY_LOCAL_MACHINE\\Software\\Kestrix\\ustamp";
    // The version a manifest's definitions must be meant for (compared ignoring case).
    static constexpr const char* programVersion = KX_VERSION_TEXT;

private:
    // The 500 ms pauses between steps; false when a stop was asked for meanwhile.
    bool pause();
    // Fetched, verified when the installation has a key, and parsed; stopped when a
    // cancel came meanwhile.
    HttpDocumentFetch::Result fetchDocument (SignedDocumentFetch& fetch, const juce::String& address,
                                             XmlDocumentTree& document);
    // The closing message; the thread waits until it is dismissed, or gives up when
    // the window is cancelled before it was shown.
    void tell (bool warning, const juce::String& title, const juce::String& text);

    ScanFrontEnd& frontEnd;
    DefinitionDatabase& definitions;

    JUCE_DECLARE_NON_COPYABLE (OnlineUpdateTask)
};

// Runs one update with its window modally on the message thread.
void runOnlineUpdate (ScanFrontEnd& frontEnd, DefinitionDatabase& definitions);
