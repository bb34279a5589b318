// Fetches documents over HTTP or HTTPS with JUCE's WebInputStream (WinINet on
// Windows, which validates an https server's certificate). A download goes on as long
// as data keeps coming (FetchPolicy), and the caller's stop request is looked at
// every few milliseconds, so a stalled server can hold up neither the update nor a
// cancel for long.
//
// Each transfer runs on a thread of its own, owned by this object: WinINet under Wine
// waits for a server's answer without a time-out of its own, and closing its handles
// from another thread does not end the wait. A transfer given up on is told so and
// ends by itself whenever the server answers or closes; it holds everything it
// touches. Those that have ended are joined; at destruction the ones still held by a
// server are left behind.
#pragma once

#include "updates/FetchPolicy.h"
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class HttpDocumentFetch
{
public:
    enum class Result { fetched, failed, stopped };

    explicit HttpDocumentFetch (FetchPolicy policy = {});
    ~HttpDocumentFetch();

    // A status outside 2xx (after at most policy.maxRedirects redirects the policy
    // allows), a body longer than the limit, one shorter than the length the server
    // announced, a stall or the ceiling fails.
    Result fetch (const juce::String& address, const std::function<bool()>& shouldStop, juce::MemoryBlock& body);

    // Transfers whose threads have not ended yet (given up on, the server still holds them).
    size_t transfersRunning() const;

    struct Transfer;

private:
    void joinEnded();

    FetchPolicy policy;
    std::vector<std::pair<std::thread, std::shared_ptr<Transfer>>> transfers;

    JUCE_DECLARE_NON_COPYABLE (HttpDocumentFetch)
};
