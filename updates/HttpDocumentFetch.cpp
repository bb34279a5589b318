#include "updates/HttpDocumentFetch.h"

HttpDocumentFetch::Result HttpDocumentFetch::fetch (const juce::String& address, const Limits& limits,
                                                    const std::function<bool()>& shouldStop, juce::MemoryBlock& body)
{
    body.reset();
    if (! (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://")))
        return Result::failed;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + limits.documentTimeoutMs;
    const auto pastDeadline = [&] { return juce::Time::getMillisecondCounterHiRes() > deadline; };

    juce::WebInputStream stream (juce::URL (address), false);
    stream.withConnectionTimeout (limits.operationTimeoutMs);
    if (! stream.connect (nullptr))
        return shouldStop() ? Result::stopped : Result::failed;
    if (shouldStop())
        return Result::stopped;

    const auto status = stream.getStatusCode();
    if (status < 200 || status > 299)
        return Result::failed;

    const auto announced = stream.getTotalLength();
    if (announced > limits.maxBytes)
        return Result::failed;

    juce::MemoryOutputStream out (body, false);
    juce::HeapBlock<char> chunk (64 * 1024);
    for (;;)
    {
        if (shouldStop())
            return Result::stopped;
        if (pastDeadline())
            return Result::failed;

        const auto wanted = announced >= 0 ? (int) juce::jmin ((juce::int64) 64 * 1024, announced - (juce::int64) out.getDataSize())
                                           : 64 * 1024;
        if (wanted <= 0)
            break;
        const auto got = stream.read (chunk.get(), wanted);
        if (got <= 0)
            break;
        out.write (chunk.get(), (size_t) got);
        if ((juce::int64) out.getDataSize() > limits.maxBytes)
            return Result::failed;
    }
    out.flush();

    if (shouldStop())
        return Result::stopped;
    if (announced >= 0 && (juce::int64) out.getDataSize() != announced)
        return Result::failed;   // the connection ended before the body did
    return Result::fetched;
}
