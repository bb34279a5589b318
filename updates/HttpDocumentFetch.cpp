#include "updates/HttpDocumentFetch.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// One transfer, shared by the thread that runs it and the caller that waits for it.
struct HttpDocumentFetch::Transfer
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    Result result = Result::failed;
    juce::MemoryBlock body;
    std::atomic<bool> abandoned { false };
    // When data last came (or the transfer or a redirect began), in ms of the hi-res counter.
    std::atomic<double> lastProgressMs { juce::Time::getMillisecondCounterHiRes() };

    void run (const juce::String& address, const FetchPolicy& policy)
    {
        const auto outcome = transfer (address, policy);
        const std::lock_guard<std::mutex> lock (mutex);
        result = outcome;
        done = true;
        finished.notify_all();
    }

    void progressed() { lastProgressMs = juce::Time::getMillisecondCounterHiRes(); }

    Result transfer (juce::String address, const FetchPolicy& policy)
    {
        for (int redirects = 0;; ++redirects)
        {
            juce::WebInputStream web (juce::URL (address), false);
            // On Windows this also bounds each wait for data; Wine ignores it (the
            // caller's stall rule covers that).
            web.withConnectionTimeout (policy.stallMs);
            // Redirects are followed here, by the policy's rules, not by JUCE's.
            web.withNumRedirectsToFollow (0);
            if (! web.connect (nullptr) || abandoned)
                return Result::failed;
            progressed();

            const auto status = web.getStatusCode();
            if (FetchPolicy::isRedirectStatus (status))
            {
                if (redirects >= policy.maxRedirects)
                    return Result::failed;
                address = FetchPolicy::redirectTarget (address, web.getResponseHeaders()["Location"]);
                if (address.isEmpty())
                    return Result::failed;
                continue;
            }
            if (status < 200 || status > 299)
                return Result::failed;
            return readBody (web, policy);
        }
    }

    Result readBody (juce::WebInputStream& web, const FetchPolicy& policy)
    {
        const auto announced = web.getTotalLength();
        if (announced > policy.maxBytes)
            return Result::failed;

        juce::MemoryOutputStream out (body, false);
        juce::HeapBlock<char> chunk (chunkBytes);
        for (;;)
        {
            if (abandoned)
                return Result::failed;
            const auto left = announced >= 0 ? announced - (juce::int64) out.getDataSize() : (juce::int64) chunkBytes;
            const auto wanted = (int) juce::jmin ((juce::int64) chunkBytes, left);
            if (wanted <= 0)
                break;
            const auto got = web.read (chunk.get(), wanted);
            if (got <= 0)
                break;
            progressed();
            out.write (chunk.get(), (size_t) got);
            if ((juce::int64) out.getDataSize() > policy.maxBytes)
                return Result::failed;
        }
        out.flush();

        if (announced >= 0 && (juce::int64) out.getDataSize() != announced)
            return Result::failed;   // the connection ended before the body did
        return Result::fetched;
    }

    // WinINet's read returns only once all it was asked for has come (or the body
    // ended), so the size of a read is the unit progress is seen in: small, so that a
    // line as slow as a few hundred bytes a second still counts as progress.
    static constexpr int chunkBytes = 4 * 1024;
};

HttpDocumentFetch::HttpDocumentFetch (FetchPolicy p) : policy (p) {}

HttpDocumentFetch::~HttpDocumentFetch()
{
    for (auto& [thread, transfer] : transfers)
    {
        transfer->abandoned = true;
        bool ended;
        {
            const std::lock_guard<std::mutex> lock (transfer->mutex);
            ended = transfer->done;
        }
        if (ended)
            thread.join();
        else
            thread.detach();   // still held by its server: left to end by itself
    }
}

void HttpDocumentFetch::joinEnded()
{
    for (auto it = transfers.begin(); it != transfers.end();)
    {
        bool ended;
        {
            const std::lock_guard<std::mutex> lock (it->second->mutex);
            ended = it->second->done;
        }
        if (ended)
        {
            it->first.join();
            it = transfers.erase (it);
        }
        else
        {
            ++it;
        }
    }
}

size_t HttpDocumentFetch::transfersRunning() const
{
    size_t running = 0;
    for (auto& entry : transfers)
    {
        const std::lock_guard<std::mutex> lock (entry.second->mutex);
        running += entry.second->done ? 0 : 1;
    }
    return running;
}

HttpDocumentFetch::Result HttpDocumentFetch::fetch (const juce::String& address, const std::function<bool()>& shouldStop,
                                                    juce::MemoryBlock& body)
{
    body.reset();
    joinEnded();
    if (! FetchPolicy::isFetchable (address))
        return Result::failed;

    auto transfer = std::make_shared<Transfer>();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    transfers.emplace_back (std::thread ([transfer, address, p = policy] { transfer->run (address, p); }), transfer);

    std::unique_lock<std::mutex> lock (transfer->mutex);
    while (! transfer->done)
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const bool stop = shouldStop();
        if (stop || now - transfer->lastProgressMs > policy.stallMs || now - started > policy.ceilingMs)
        {
            transfer->abandoned = true;
            return stop ? Result::stopped : Result::failed;
        }
        transfer->finished.wait_for (lock, std::chrono::milliseconds (50));
    }

    if (shouldStop())
        return Result::stopped;
    if (transfer->result == Result::fetched)
        body = std::move (transfer->body);
    return transfer->result;
}
