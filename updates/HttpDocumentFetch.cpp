#include "updates/HttpDocumentFetch.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
    // One transfer, shared by the thread that runs it and the caller that waits for it.
    // WinINet under Wine waits for a server's answer without a time-out of its own, and
    // closing the stream from another thread does not end that wait (it can leave the
    // connection half read for the next request to the same server): the caller gives
    // up on the transfer instead, and the transfer ends on its own whenever the server
    // answers or closes.
    struct Transfer
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        HttpDocumentFetch::Result result = HttpDocumentFetch::Result::failed;
        juce::MemoryBlock body;
        std::atomic<bool> abandoned { false };

        void run (const juce::String& address, const HttpDocumentFetch::Limits& limits)
        {
            juce::WebInputStream web (juce::URL (address), false);
            web.withConnectionTimeout (limits.operationTimeoutMs);
            const auto outcome = transfer (web, limits);

            const std::lock_guard<std::mutex> lock (mutex);
            result = outcome;
            done = true;
            finished.notify_all();
        }

        HttpDocumentFetch::Result transfer (juce::WebInputStream& web, const HttpDocumentFetch::Limits& limits)
        {
            using Result = HttpDocumentFetch::Result;
            if (! web.connect (nullptr) || abandoned)
                return Result::failed;

            const auto status = web.getStatusCode();
            if (status < 200 || status > 299)
                return Result::failed;

            const auto announced = web.getTotalLength();
            if (announced > limits.maxBytes)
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
                out.write (chunk.get(), (size_t) got);
                if ((juce::int64) out.getDataSize() > limits.maxBytes)
                    return Result::failed;
            }
            out.flush();

            if (announced >= 0 && (juce::int64) out.getDataSize() != announced)
                return Result::failed;   // the connection ended before the body did
            return Result::fetched;
        }

        static constexpr int chunkBytes = 64 * 1024;
    };
}

HttpDocumentFetch::Result HttpDocumentFetch::fetch (const juce::String& address, const Limits& limits,
                                                    const std::function<bool()>& shouldStop, juce::MemoryBlock& body)
{
    body.reset();
    if (! (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://")))
        return Result::failed;

    auto transfer = std::make_shared<Transfer>();
    std::thread ([transfer, address, limits] { transfer->run (address, limits); }).detach();

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.documentTimeoutMs;
    std::unique_lock<std::mutex> lock (transfer->mutex);
    while (! transfer->done)
    {
        const bool stop = shouldStop();
        if (stop || juce::Time::getMillisecondCounterHiRes() > deadline)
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
