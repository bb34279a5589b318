/*
 * Alternates between delivering the command line and claiming the running copy's place until one
 * succeeds.
 */
#include "app/InstanceHandOver.h"
#include "platform/InstanceChannel.h"

InstanceHandOver::Outcome InstanceHandOver::decide (InstanceChannel& channel, const juce::String& commandLine,
                                                    int retryMilliseconds)
{
    // Claimed without waiting first, so a lone start skips delivery altogether.
    if (channel.claimRunningCopy (0))
        return Outcome::runningCopy;

    for (;;)
    {
        if (channel.deliver (commandLine))
            return Outcome::handedOver;
        if (channel.claimRunningCopy (retryMilliseconds))
            return Outcome::runningCopy;
    }
}
