// The engine's own GUI thread inside the host's process.
//
// The engine carries a JUCE of its own, whose message thread is this thread: the host
// calls scanFile from scanner threads that come and go, and from its own message thread,
// neither of which may run the engine's windows. The thread starts when a box is first
// needed and lives as long as boxes keep coming. Once it has been idle for a while it
// shuts its JUCE down on itself and ends. It holds a reference to the library while it
// runs, so the host's FreeLibrary never unmaps code it is still running, and JUCE is
// never shut down inside DllMain, under the loader lock.
#pragma once

#include <windows.h>
#include <functional>

class EngineUiThread
{
public:
    // Runs job on the engine's GUI thread and waits for its result. While it waits, the
    // calling thread goes on dispatching its own messages, so the host's windows stay
    // responsive when the caller is the host's message thread. Returns 0 when the thread
    // cannot be started.
    static int call (const std::function<int()>& job);

    // How long the thread waits for another box before it ends.
    static constexpr DWORD idleMilliseconds = 3000;

private:
    static DWORD WINAPI run (void*);
    static bool startLocked();
    static void waitDispatching (HANDLE handle, DWORD timeoutMs);
};
