/*
 * Downloads a document into a local buffer, checks its signature when the key is usable, and only
 * then fills the caller's body, so each early return leaves that body empty.
 */
#include "updates/SignedDocumentFetch.h"

SignedDocumentFetch::SignedDocumentFetch (UpdateKey k, FetchPolicy policy) : key (k), http (policy) {}

HttpDocumentFetch::Result SignedDocumentFetch::fetch (const juce::String& address, const std::function<bool()>& shouldStop,
                                                      juce::MemoryBlock& body)
{
    using Result = HttpDocumentFetch::Result;
    body.reset();
    // A key that does not parse verifies nothing: no document can pass.
    if (key.state() == UpdateKey::State::unusable)
        return Result::failed;

    juce::MemoryBlock document;
    const auto fetched = http.fetch (address, shouldStop, document);
    if (fetched != Result::fetched)
        return fetched;

    if (key.state() == UpdateKey::State::usable)
    {
        juce::MemoryBlock signature;
        // The suffix goes after the whole address, so "manifest.xml" is paired with
        // "manifest.xml.sig"; a stop during this second download comes back as stopped, not
        // failed.
        const auto signatureFetched = http.fetch (address + UpdateKey::signatureSuffix, shouldStop, signature);
        if (signatureFetched != Result::fetched)
            return signatureFetched;
        if (! key.verifies (document, signature))
            return Result::failed;
    }

    body = std::move (document);
    return Result::fetched;
}
