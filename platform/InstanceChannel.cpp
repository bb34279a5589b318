/*
 * Lets one copy of the program per user and session run, and lets later copies hand it their
 * command line. A mutex decides which copy is the running one; that copy serves a named pipe on a
 * Listener thread, and deliver is the sending end. Each end checks that the other's process runs
 * as the same user before it reads or sends a request. The sender gets a reply only after the
 * handler has accepted the request, so true from deliver means accepted, not merely sent.
 */
#include "platform/InstanceChannel.h"
#include "platform/InstanceMessage.h"

#include <windows.h>
#include <sddl.h>
#include <cstring>

InstanceChannel& InstanceChannel::get() { return Seam<InstanceChannel, WindowsInstanceChannel>::get(); }
void InstanceChannel::setForTesting (InstanceChannel* fake) { Seam<InstanceChannel, WindowsInstanceChannel>::setForTesting (fake); }

namespace
{
    // How long a connected peer may take to send its request or read the reply.
    constexpr DWORD peerTimeoutMs = 2000;
    // Attempts in all, the first included.
    constexpr int busyRetries = 5;

    // The token user of a process; empty when it cannot be read.
    juce::HeapBlock<char> tokenUser (HANDLE process)
    {
        HANDLE rawToken = nullptr;
        if (! OpenProcessToken (process, TOKEN_QUERY, &rawToken))
            return {};
        const UniqueHandle token (rawToken);
        DWORD size = 0;
        // This call is meant to fail: it only tells the size, which varies with the length of the
        // SID.
        GetTokenInformation (token.get(), TokenUser, nullptr, 0, &size);
        if (size == 0)
            return {};
        juce::HeapBlock<char> buffer (size, true);
        if (! GetTokenInformation (token.get(), TokenUser, buffer.get(), size, &size))
            return {};
        return buffer;
    }

    // Points into the block, so the block must outlive every use of the SID.
    PSID sidOf (const juce::HeapBlock<char>& user)
    {
        return user == nullptr ? nullptr : reinterpret_cast<TOKEN_USER*> (user.get())->User.Sid;
    }

    const juce::HeapBlock<char>& ownUser()
    {
        // Read once, since the user of this process is the same for every name and check.
        static const juce::HeapBlock<char> user = tokenUser (GetCurrentProcess());
        return user;
    }

    juce::String ownSidText()
    {
        LPWSTR text = nullptr;
        // When the own SID cannot be read, runsAsThisUser refuses every peer as well, so the
        // placeholder name lets no request through.
        if (sidOf (ownUser()) == nullptr || ! ConvertSidToStringSidW (sidOf (ownUser()), &text))
            return "unknown";
        juce::String result (text);
        LocalFree (text);
        return result;
    }

    juce::String ownScope()
    {
        DWORD session = 0;
        ProcessIdToSessionId (GetCurrentProcessId(), &session);
        return ownSidText() + "-" + juce::String ((juce::uint32) session);
    }

    // "Local\" names already belong to one session, so the SID is enough here. Pipe names are
    // shared by the whole machine, so the pipe's name carries the session number too.
    juce::String mutexName() { return "Local\\Kestrix-running-" + ownSidText(); }
    juce::String pipeName()  { return "\\\\.\\pipe\\Kestrix-" + ownScope(); }

    bool runsAsThisUser (ULONG processId)
    {
        const UniqueHandle process (OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        if (! process)
            return false;
        const auto user = tokenUser (process.get());
        return sidOf (user) != nullptr && sidOf (ownUser()) != nullptr
            && EqualSid (sidOf (user), sidOf (ownUser())) != FALSE;
    }

    // Waits for an overlapped operation; cancels it on time-out or stop.
    bool finish (HANDLE pipe, OVERLAPPED& overlapped, BOOL started, HANDLE stopEvent, DWORD timeoutMs, DWORD& transferred)
    {
        // Finished at once: the result is there without a wait.
        if (started)
            return GetOverlappedResult (pipe, &overlapped, &transferred, FALSE) != FALSE;
        const auto error = GetLastError();
        if (error != ERROR_IO_PENDING)
        {
            SetLastError (error);
            return false;
        }
        // With both events set the lower index is reported, so an operation that has finished
        // counts as finished even while a stop is asked.
        const HANDLE waits[] = { overlapped.hEvent, stopEvent };
        if (WaitForMultipleObjects (2, waits, FALSE, timeoutMs) != WAIT_OBJECT_0)
        {
            CancelIo (pipe);
            // Waits until the cancelled operation has really ended: the system may write to the
            // OVERLAPPED and the buffer until then, and both belong to the caller, who is about to
            // leave.
            GetOverlappedResult (pipe, &overlapped, &transferred, TRUE);
            // Set last, as the calls above change the error; awaitPeer tells a stop from a broken
            // connection by it.
            SetLastError (ERROR_OPERATION_ABORTED);
            return false;
        }
        return GetOverlappedResult (pipe, &overlapped, &transferred, FALSE) != FALSE;
    }
}

//==============================================================================
class WindowsInstanceChannel::Listener : private juce::Thread
{
public:
    // Both events are manual-reset. stopEvent stays set once a stop is asked, so every later wait
    // sees it; ioEvent is cleared by freshOverlapped before each operation.
    Listener (UniqueHandle pipeToServe, RequestHandler handler)
        : Thread ("InstanceChannel"), pipe (std::move (pipeToServe)), onRequest (std::move (handler)),
          stopEvent (CreateEventW (nullptr, TRUE, FALSE, nullptr)),
          ioEvent (CreateEventW (nullptr, TRUE, FALSE, nullptr))
    {
    }

    // The thread uses the members below, so it must have ended before they are destroyed.
    ~Listener() override { stop(); }

    bool start() { return stopEvent && ioEvent && startThread(); }

    void stop()
    {
        if (stopEvent)
            SetEvent (stopEvent.get());
        // Waits without limit, so a handler call under way is finished first. The handler itself
        // must not stop the channel: the thread would wait for its own end.
        stopThread (-1);
    }

private:
    void run() override
    {
        while (! threadShouldExit() && WaitForSingleObject (stopEvent.get(), 0) == WAIT_TIMEOUT)
        {
            if (! awaitPeer())
                continue;
            serveOne();
            // Done whatever serveOne came to, as the single pipe instance must be freed before the
            // next peer can connect.
            DisconnectNamedPipe (pipe.get());
        }
    }

    // All operations share ioEvent, so one must have ended before the next is prepared.
    OVERLAPPED freshOverlapped()
    {
        OVERLAPPED overlapped {};
        ResetEvent (ioEvent.get());
        overlapped.hEvent = ioEvent.get();
        return overlapped;
    }

    bool awaitPeer()
    {
        auto overlapped = freshOverlapped();
        const BOOL started = ConnectNamedPipe (pipe.get(), &overlapped);
        // A peer that connected before this call makes it fail with this error, although the
        // connection stands.
        if (! started && GetLastError() == ERROR_PIPE_CONNECTED)
            return true;
        DWORD ignored = 0;
        if (finish (pipe.get(), overlapped, started, stopEvent.get(), INFINITE, ignored))
            return true;
        if (GetLastError() != ERROR_OPERATION_ABORTED)
        {
            // A peer that came and went before we saw it: start over with a clean
            // instance, without spinning should the pipe keep failing.
            DisconnectNamedPipe (pipe.get());
            WaitForSingleObject (stopEvent.get(), 10);
        }
        return false;
    }

    void serveOne()
    {
        ULONG peer = 0;
        // Asked before anything is read, so another user's request is not even decoded.
        if (! GetNamedPipeClientProcessId (pipe.get(), &peer) || ! runsAsThisUser (peer))
            return;

        // One byte more than the largest request, so an oversized one is seen as such.
        juce::HeapBlock<char> buffer (InstanceMessage::maxBytes + 1);
        auto overlapped = freshOverlapped();
        DWORD size = 0;
        const BOOL started = ReadFile (pipe.get(), buffer.get(), (DWORD) InstanceMessage::maxBytes + 1, nullptr, &overlapped);
        if (! finish (pipe.get(), overlapped, started, stopEvent.get(), peerTimeoutMs, size))
            return;   // ERROR_MORE_DATA included: oversized requests are not read on

        const auto commandLine = InstanceMessage::decode (buffer.get(), size);
        // No reply is sent on a refusal; the disconnect that follows ends the sender's read, and
        // its deliver returns false.
        if (! commandLine.has_value() || ! onRequest (*commandLine))
            return;

        auto writeOverlapped = freshOverlapped();
        DWORD written = 0;
        const BOOL wrote = WriteFile (pipe.get(), InstanceMessage::acceptedReply, sizeof (InstanceMessage::acceptedReply),
                                      nullptr, &writeOverlapped);
        if (! finish (pipe.get(), writeOverlapped, wrote, stopEvent.get(), peerTimeoutMs, written))
            return;

        // The reply must be read before the instance is disconnected, or it is lost:
        // wait for the peer to close its end.
        char spare = 0;
        auto closeOverlapped = freshOverlapped();
        // The peer sends nothing more, so this read normally ends by failing when the peer closes
        // its handle. The time-out keeps a peer that stays from holding up the others.
        const BOOL more = ReadFile (pipe.get(), &spare, 1, nullptr, &closeOverlapped);
        DWORD ignored = 0;
        finish (pipe.get(), closeOverlapped, more, stopEvent.get(), peerTimeoutMs, ignored);
    }

    UniqueHandle pipe;
    RequestHandler onRequest;
    UniqueHandle stopEvent;
    UniqueHandle ioEvent;
};

//==============================================================================
WindowsInstanceChannel::WindowsInstanceChannel() = default;

juce::String WindowsInstanceChannel::getPipeName() { return pipeName(); }

WindowsInstanceChannel::~WindowsInstanceChannel()
{
    stopListening();
}

bool WindowsInstanceChannel::claimRunningCopy (int waitMilliseconds)
{
    // A second wait by the owning thread would succeed and count the mutex up, and the single
    // ReleaseMutex would then no longer free it.
    if (ownsMutex)
        return true;
    // Created unowned, so the wait below alone decides, whether the mutex is new or was there
    // already. The handle is kept after a failed claim for the next try.
    if (! mutex)
        mutex.reset (CreateMutexW (nullptr, FALSE, mutexName().toWideCharPointer()));
    if (! mutex)
        return false;

    // An abandoned mutex means the last running copy died: this one takes over.
    const auto result = WaitForSingleObject (mutex.get(), (DWORD) juce::jmax (0, waitMilliseconds));
    ownsMutex = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
    return ownsMutex;
}

void WindowsInstanceChannel::releaseRunningCopy()
{
    // The pipe goes before the mutex, so the copy that claims next can create its own first
    // instance. Call this on the thread that made the claim: a mutex can be released only by its
    // owner.
    stopListening();
    if (ownsMutex)
        ReleaseMutex (mutex.get());
    ownsMutex = false;
    mutex.reset();
}

bool WindowsInstanceChannel::deliver (const juce::String& commandLine)
{
    const auto message = InstanceMessage::encode (commandLine);
    if (message.isEmpty())
        return false;

    const auto name = pipeName();
    UniqueHandle pipe;
    for (int attempt = 0; attempt < busyRetries && ! pipe; ++attempt)
    {
        // Identification only: the running copy may not act as this process.
        pipe.reset (CreateFileW (name.toWideCharPointer(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
        // Only a busy pipe is worth another try; a missing one means nobody listens. A successful
        // wait does not reserve the pipe, another sender can get in first, hence the loop.
        if (! pipe && (GetLastError() != ERROR_PIPE_BUSY || ! WaitNamedPipeW (name.toWideCharPointer(), peerTimeoutMs)))
            return false;
    }
    if (! pipe)
        return false;

    // A client's end opens in byte mode; message mode makes the reply arrive as one whole message.
    DWORD mode = PIPE_READMODE_MESSAGE;
    ULONG server = 0;
    if (! SetNamedPipeHandleState (pipe.get(), &mode, nullptr, nullptr)
        || ! GetNamedPipeServerProcessId (pipe.get(), &server) || ! runsAsThisUser (server))
        return false;

    DWORD written = 0;
    if (! WriteFile (pipe.get(), message.getData(), (DWORD) message.getSize(), &written, nullptr)
        || written != message.getSize())
        return false;

    char reply[sizeof (InstanceMessage::acceptedReply)] = {};
    DWORD read = 0;
    return ReadFile (pipe.get(), reply, sizeof (reply), &read, nullptr) && read == sizeof (reply)
        && std::memcmp (reply, InstanceMessage::acceptedReply, sizeof (reply)) == 0;
}

bool WindowsInstanceChannel::startListening (RequestHandler onRequest)
{
    // An earlier listener still holds the one allowed instance, and creating the pipe would fail
    // while it does.
    stopListening();

    // Only this user may open the pipe; being the first instance makes sure nobody
    // else made a pipe of this name beforehand to catch the requests.
    const auto descriptorText = "D:P(A;;GA;;;" + ownSidText() + ")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (descriptorText.toWideCharPointer(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes { sizeof (attributes), descriptor, FALSE };
    UniqueHandle pipe (CreateNamedPipeW (pipeName().toWideCharPointer(),
                                         PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                         1, sizeof (InstanceMessage::acceptedReply), (DWORD) InstanceMessage::maxBytes,
                                         0, &attributes));
    // Freed before the check so that both outcomes release it; the pipe, once made, keeps its own
    // copy.
    LocalFree (descriptor);
    if (! pipe)
        return false;

    listener = std::make_unique<Listener> (std::move (pipe), std::move (onRequest));
    if (listener->start())
        return true;
    // Also closes the pipe, so senders do not connect to one that nobody serves.
    listener.reset();
    return false;
}

void WindowsInstanceChannel::stopListening()
{
    // Ends the thread and closes the pipe through the Listener's destructor; without a listener it
    // does nothing.
    listener.reset();
}
