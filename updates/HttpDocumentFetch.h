// Fetches one document over HTTP or HTTPS with JUCE's WebInputStream (WinINet on
// Windows, which validates an https server's certificate). Every wait is bounded and
// the caller's stop request is looked at between reads, so a stalled server can hold
// up neither the update nor a cancel for long.
#pragma once

#include <juce_core/juce_core.h>
#include <functional>

class HttpDocumentFetch
{
public:
    enum class Result { fetched, failed, stopped };

    struct Limits
    {
        int operationTimeoutMs = 5000;        // connect, and each wait for data
        int documentTimeoutMs = 15000;        // the whole document
        juce::int64 maxBytes = 64 * 1024 * 1024;
    };

    // Only http and https addresses are fetched. A status outside 2xx, a body longer
    // than the limit, or one shorter than the length the server announced fails.
    static Result fetch (const juce::String& address, const Limits& limits,
                         const std::function<bool()>& shouldStop, juce::MemoryBlock& body);
};
