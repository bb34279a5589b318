#include "EngineUiThread.h"
#include "GravlokLook.h"
#include "platform/RepaintPump.h"
#include "platform/UniqueHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

namespace
{
    // Everything below is guarded by `guard`, except the events, which are set once.
    struct State
    {
        State()
        {
            InitializeCriticalSection (&guard);
            jobReady.reset (CreateEventW (nullptr, FALSE, FALSE, nullptr));
            jobDone.reset (CreateEventW (nullptr, FALSE, FALSE, nullptr));
        }

        // Runs when the library goes: by then the thread has ended or is in its last
        // call, which is what unloads the library.
        ~State()
        {
            DeleteCriticalSection (&guard);
        }

        CRITICAL_SECTION guard;
        UniqueHandle jobReady;
        UniqueHandle jobDone;
        UniqueHandle thread;                // the running or ending thread
        bool ending = false;                // it has seen no job in time and is shutting down
        const std::function<int()>* job = nullptr;
        int result = 0;
    };

    State& state()
    {
        static State s;
        return s;
    }

    // WM_QUIT taken from the caller's queue while waiting goes back when the wait ends.
    struct QuitKeeper
    {
        ~QuitKeeper()
        {
            if (seen)
                PostQuitMessage (exitCode);
        }
        bool seen = false;
        int exitCode = 0;
    };
}

void EngineUiThread::waitDispatching (HANDLE handle, DWORD timeoutMs)
{
    QuitKeeper quit;
    const DWORD started = GetTickCount();
    for (;;)
    {
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE)
        {
            const DWORD elapsed = GetTickCount() - started;
            if (elapsed >= timeoutMs)
                return;
            remaining = timeoutMs - elapsed;
        }

        const DWORD woken = MsgWaitForMultipleObjectsEx (1, &handle, remaining, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED)
            return;
        if (woken == WAIT_TIMEOUT)
            return;

        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                quit.seen = true;
                quit.exitCode = (int) message.wParam;
                continue;
            }
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
    }
}

bool EngineUiThread::startLocked()
{
    auto& s = state();
    if (s.thread)
    {
        if (! s.ending)
            return true;

        // The last thread is on its way out; it must be gone before a new one starts
        // its JUCE.
        waitDispatching (s.thread.get(), INFINITE);
        s.thread.reset();
        s.ending = false;
    }

    // The thread's own reference to this library: dropped by its last call,
    // FreeLibraryAndExitThread, which never returns into the library.
    HMODULE self = nullptr;
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                              reinterpret_cast<LPCWSTR> (&EngineUiThread::run), &self))
        return false;

    s.thread.reset (CreateThread (nullptr, 0, &EngineUiThread::run, self, 0, nullptr));
    if (! s.thread)
    {
        FreeLibrary (self);
        return false;
    }
    return true;
}

int EngineUiThread::call (const std::function<int()>& job)
{
    auto& s = state();
    EnterCriticalSection (&s.guard);
    if (! startLocked())
    {
        LeaveCriticalSection (&s.guard);
        return 0;
    }
    // Handed over under the lock: the thread decides to end only under it, and the
    // event is set before the thread can see the job.
    s.job = &job;
    SetEvent (s.jobReady.get());
    LeaveCriticalSection (&s.guard);

    waitDispatching (s.jobDone.get(), INFINITE);

    EnterCriticalSection (&s.guard);
    const int result = s.result;
    LeaveCriticalSection (&s.guard);
    return result;
}

DWORD WINAPI EngineUiThread::run (void* module)
{
    auto& s = state();
    juce::initialiseJuce_GUI();   // this thread becomes the engine's JUCE message thread
    {
        GravlokLook look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        auto repaints = std::make_unique<RepaintPump>();

        for (;;)
        {
            waitDispatching (s.jobReady.get(), idleMilliseconds);

            EnterCriticalSection (&s.guard);
            const auto* job = s.job;
            if (job == nullptr)
            {
                // Nobody asked in time: end. A caller from now on waits for this
                // thread to go and starts a new one.
                s.ending = true;
                LeaveCriticalSection (&s.guard);
                break;
            }
            // The event may have been set just after the wait timed out: clear it,
            // the job is taken now.
            ResetEvent (s.jobReady.get());
            LeaveCriticalSection (&s.guard);

            const int result = (*job)();

            EnterCriticalSection (&s.guard);
            s.job = nullptr;
            s.result = result;
            LeaveCriticalSection (&s.guard);
            SetEvent (s.jobDone.get());
        }

        repaints.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    juce::shutdownJuce_GUI();
    FreeLibraryAndExitThread (static_cast<HMODULE> (module), 0);
}
