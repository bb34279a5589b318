// Fetches an update document and, when the installation has a key, its detached
// signature "<address>.sig" beside it, and hands the document on only when the
// signature holds over its exact bytes. A document that does not verify counts as
// not received; nothing of it is parsed.
#pragma once

#include "updates/HttpDocumentFetch.h"
#include "updates/UpdateKey.h"

class SignedDocumentFetch
{
public:
    explicit SignedDocumentFetch (UpdateKey key, FetchPolicy policy = {});

    HttpDocumentFetch::Result fetch (const juce::String& address, const std::function<bool()>& shouldStop,
                                     juce::MemoryBlock& body);

private:
    UpdateKey key;
    HttpDocumentFetch http;

    JUCE_DECLARE_NON_COPYABLE (SignedDocumentFetch)
};
