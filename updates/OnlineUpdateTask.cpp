#include "updates/OnlineUpdateTask.h"
#include "scanning/ScanFrontEnd.h"
#include "settings/DefinitionDatabase.h"
#include "settings/RegistryAccess.h"
#include "settings/SaveFailureText.h"
#include "updates/DefinitionMerge.h"
#include "updates/ModalTaskRun.h"
#include "updates/SignedDocumentFetch.h"
#include "updates/UpdateStamp.h"
#include "settings/XmlDocumentTree.h"

namespace
{
    constexpr int pauseMs = 500;

    // The first child element of the root named "update", ignoring case; none when absent.
    int findUpdateElement (const XmlDocumentTree& manifest)
    {
        int found = CompactXmlTree::none;
        manifest.forEachChildElement ([&] (int node)
        {
            if (found == CompactXmlTree::none && manifest.nameOf (node).equalsIgnoreCase ("update"))
                found = node;
        });
        return found;
    }
}

OnlineUpdateTask::OnlineUpdateTask (ScanFrontEnd& frontEndToUse, DefinitionDatabase& definitionsToUse)
    : juce::ThreadWithProgressWindow ("Updating...", true, true, 10000, "Cancel"),
      frontEnd (frontEndToUse),
      definitions (definitionsToUse)
{
    setStatusMessage ("please wait...");
    // Above the bar's range: it shows as a busy bar for the whole run.
    setProgress (100.0);
}

OnlineUpdateTask::~OnlineUpdateTask() = default;

bool OnlineUpdateTask::pause()
{
    // In short steps: a cancel must not wait for a whole pause.
    for (int waited = 0; waited < pauseMs; waited += 50)
    {
        if (threadShouldExit())
            return false;
        wait (50);
    }
    return ! threadShouldExit();
}

void OnlineUpdateTask::tell (bool warning, const juce::String& title, const juce::String& text)
{
    // After "Cancel" the message thread waits for this thread to end and cannot show
    // the box, which is then left unshown; so too once the program ends (the front end
    // closed). Once the box shows, the progress window beneath it cannot be cancelled.
    frontEnd.showBox ({ warning ? ScanFrontEnd::BoxIcon::warning : ScanFrontEnd::BoxIcon::info, title, text, "ok" },
                      [this] { return threadShouldExit(); });
}

HttpDocumentFetch::Result OnlineUpdateTask::fetchDocument (SignedDocumentFetch& fetch, const juce::String& address,
                                                            XmlDocumentTree& document)
{
    juce::MemoryBlock body;
    const auto fetched = fetch.fetch (address, [this] { return threadShouldExit(); }, body);
    if (fetched != HttpDocumentFetch::Result::fetched)
        return fetched;
    // A body that is not a well-formed document counts as a failed fetch.
    return document.parse (std::move (body)) ? fetched : HttpDocumentFetch::Result::failed;
}

void OnlineUpdateTask::run()
{
    const auto shouldStop = [this] { return threadShouldExit(); };
    const auto error = [this] (const juce::String& text) { tell (true, "Error", text); };

    setStatusMessage ("reading registry for url...");
    const auto baseUrl = RegistryAccess::readString (baseUrlPath, "null");
    if (baseUrl.equalsIgnoreCase ("null"))
        return error ("Cannot read registry!");

    setStatusMessage ("downloading manifest file...");
    SignedDocumentFetch documents (UpdateKey::fromRegistry());
    XmlDocumentTree manifest;
    const auto manifestFetched = fetchDocument (documents, baseUrl + "manifest.xml", manifest);
    if (manifestFetched == HttpDocumentFetch::Result::stopped)
        return;
    if (manifestFetched != HttpDocumentFetch::Result::fetched)
        return error ("Update failed!");

    setStatusMessage ("reading manifest file...");
    if (! pause())
        return;
    const auto update = findUpdateElement (manifest);
    if (update == CompactXmlTree::none)
        return error ("Update failed!");

    setStatusMessage ("checking version...");
    if (! pause())
        return;
    if (! manifest.attribute (update, "ver").equalsIgnoreCase (programVersion))
        return error ("Update failed! you must download new version of Kestrix from our web site!");

    setStatusMessage ("reading update stamp from registry...");
    if (! pause())
        return;
    const auto lastStamp = RegistryAccess::readString (stampPath, "null");
    if (lastStamp.equalsIgnoreCase ("null"))
        return error ("Cannot read from registry!");

    setStatusMessage ("validating update stamp...");
    if (! pause())
        return;
    const auto offeredStamp = manifest.attribute (update, "stamp");
    if (UpdateStamp::parse (offeredStamp) <= UpdateStamp::parse (lastStamp))
        return tell (false, "Info", "No new definition updates!");

    setStatusMessage ("downloading definitions...");
    XmlDocumentTree updateDocument;
    const auto updateDocumentFetched = fetchDocument (documents, baseUrl + "update.xml", updateDocument);
    if (updateDocumentFetched == HttpDocumentFetch::Result::stopped)
        return;
    if (updateDocumentFetched != HttpDocumentFetch::Result::fetched)
        return error ("Update failed!");

    setStatusMessage ("updating definition database...");
    const auto entries = DefinitionMerge::entriesOf (updateDocument, shouldStop);
    if (threadShouldExit())
        return;
    const auto merged = DefinitionMerge::merge (definitions, entries, false, shouldStop);
    if (merged.stopped)
        return;   // what was merged stays; the stamp waits for a merge that completes
    // The stamp never passes entries that are not on disk: the next update offers them again.
    if (! definitions.saveUnsaved())
        return error (SaveFailureText::definitions (definitions.getFile()));

    RegistryAccess::writeString (stampPath, offeredStamp);
    tell (false, "Info", "Successfuly updated!");
}

void runOnlineUpdate (ScanFrontEnd& frontEnd, DefinitionDatabase& definitions)
{
    OnlineUpdateTask task (frontEnd, definitions);
    ModalTaskRun::run (task, juce::Thread::Priority::normal);
}
