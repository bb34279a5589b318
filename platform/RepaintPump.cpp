/*
 * Flushes the pending repaints of every JUCE window 60 times a second from a message-thread timer.
 */
#include "platform/RepaintPump.h"

#include <windows.h>

RepaintPump::RepaintPump()
{
    startTimerHz (60);
}

RepaintPump::~RepaintPump()
{
    stopTimer();
}

void RepaintPump::timerCallback()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}

bool RepaintPump::isRunningUnderWine()
{
    // Wine's ntdll exports this function and Windows' does not; looked up once.
    static const bool wine = GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}
