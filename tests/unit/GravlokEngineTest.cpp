// The signature engine as the host sees it: the real "GRAVLOK32 Engine.dll" loaded by
// path, called through its export with a PromptState, on real files.
#include "VerdictTestSupport.h"
#include "KestrixEngine.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using VerdictTestSupport::DeadlockWatchdog;
using VerdictTestSupport::TempFolder;

namespace
{
    using Bytes = std::vector<unsigned char>;

    // The build's stored form of the signature, from the same hex file the engine uses.
    const unsigned char storedSignature[128] = {
#include "GravlokStoredSignature.inc"
    };

    // Rebuilds the pattern the engine really looks for. The stored form differs from it only in
    // the first byte, which is kept one lower, so adding 1 there is the whole conversion; the cast
    // makes 0xFF wrap to 0x00.
    Bytes trueSignature()
    {
        Bytes s (storedSignature, storedSignature + sizeof (storedSignature));
        s[0] = (unsigned char) (s[0] + 1);
        return s;
    }

    // Writes v low byte first, the order PE headers use: 0x00004550 becomes 50 45 00 00, which
    // reads "PE\0\0". It overwrites four bytes in place and never grows the vector.
    void put32 (Bytes& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t) i] = (unsigned char) (v >> (8 * i));
    }

    // A minimal 32-bit PE image: DOS header, "PE\0\0" at 0x80, file header and optional
    // header, then filler that never contains the signature's first byte.
    Bytes executable (size_t size)
    {
        // The filler moves to 0x12 when 0x11 happens to be the true signature's first byte.
        // Otherwise every filler byte would be a possible start of a match, and the row that
        // counts on a known run of first bytes would lose its meaning.
        Bytes b (size, 0x11);
        if (b[0] == storedSignature[0] + 1)
            std::fill (b.begin(), b.end(), 0x12);
        b[0] = 'M';
        b[1] = 'Z';
        // The field at 0x3C holds the offset of the PE header. The table below breaks either this
        // offset or the magic at 0x80 to make an image that must not be taken for an executable.
        put32 (b, 0x3C, 0x80);
        put32 (b, 0x80, 0x00004550);
        b[0x84] = 0x4C; b[0x85] = 0x01;     // i386
        b[0x94] = 0xE0;                     // size of the optional header
        b[0x96] = 0x02; b[0x97] = 0x01;     // executable, 32-bit
        b[0x98] = 0x0B; b[0x99] = 0x01;     // PE32 optional header
        return b;
    }

    // Takes b by value, so the caller's image stays as it was and calls can be nested, the outer
    // part lying over the inner one. The part must fit: at + part.size() may equal b.size() but
    // not exceed it.
    Bytes with (Bytes b, const Bytes& part, size_t at)
    {
        std::memcpy (b.data() + at, part.data(), part.size());
        return b;
    }

    // MemoryBlock copies the bytes, so a temporary Bytes can be passed.
    juce::MemoryBlock block (const Bytes& b) { return juce::MemoryBlock (b.data(), b.size()); }

    // The library is looked for beside the running test program, so the build has to put it there;
    // the working directory plays no part.
    juce::File engineFile()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getSiblingFile ("GRAVLOK32 Engine.dll");
    }

    // The engine's import slot for one function, to watch or refuse its system calls.
    void** importSlot (HMODULE module, const char* dll, const char* function)
    {
        // A module handle is the address where the image is mapped, so each relative address in
        // its headers becomes a pointer by adding it to base.
        auto* base = reinterpret_cast<unsigned char*> (module);
        auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*> (base + reinterpret_cast<IMAGE_DOS_HEADER*> (base)->e_lfanew);
        const auto& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        // The import table carries no count; a descriptor whose Name is zero ends it.
        for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (base + dir.VirtualAddress); imp->Name != 0; ++imp)
        {
            if (lstrcmpiA (reinterpret_cast<char*> (base + imp->Name), dll) != 0)
                continue;
            // Two tables run in parallel: the first still holds the names, while the loader has
            // overwritten the second with function addresses. Stepping both together turns the
            // position of a name into the slot to patch.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*> (base + imp->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + imp->FirstThunk);
            // Entries imported by ordinal have no name to compare and are passed over. Function
            // names must match exactly, unlike the library name above, which is compared without
            // regard to case.
            for (; names->u1.AddressOfData != 0; ++names, ++slots)
                if (! IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal)
                    && std::strcmp (reinterpret_cast<IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name,
                                    function) == 0)
                    return reinterpret_cast<void**> (&slots->u1.Function);
        }
        // Null means the module does not import the function by name through this table.
        return nullptr;
    }

    // Swaps one import slot and returns the address it held, which the caller can later pass back
    // in to undo the change. Only calls the module makes through that slot are redirected; the
    // test program and other libraries keep the real function. Null means that nothing was
    // changed.
    void* replaceImport (HMODULE module, const char* dll, const char* function, void* replacement)
    {
        void** slot = importSlot (module, dll, function);
        if (slot == nullptr)
            return nullptr;
        DWORD old = 0;
        // Import slots are normally read-only once a module is loaded, so writing without this
        // would fault. The old protection is put back right after the write.
        VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &old);
        void* previous = *slot;
        *slot = replacement;
        VirtualProtect (slot, sizeof (void*), old, &old);
        return previous;
    }

    // A system callback gets no context pointer, so the record has to be global. Tests clear it
    // before a scan and read it once scanFile has returned.
    std::vector<std::pair<DWORD, DWORD>> beeps;
    BOOL WINAPI recordBeep (DWORD frequency, DWORD duration)
    {
        beeps.emplace_back (frequency, duration);
        return TRUE;
    }
    // Fails the way DeleteFileW does when access is denied, error code included, so the error path
    // can be reached without a file that truly resists deletion.
    BOOL WINAPI refuseDeletion (LPCWSTR) { SetLastError (ERROR_ACCESS_DENIED); return FALSE; }

    // The engine loaded by its full path, with its beeps recorded.
    class LoadedEngine
    {
    public:
        // The full path keeps the loader from picking another library of the same name. If loading
        // fails, module, scan and realBeep all stay null, so a test has to assert on scan before
        // it calls scanFile.
        LoadedEngine()
            : module (LoadLibraryW (engineFile().getFullPathName().toWideCharPointer()))
        {
            if (module != nullptr)
            {
                // The step through void* keeps compilers from warning about a cast between unlike
                // function types.
                scan = reinterpret_cast<KxScanFileFunction> (reinterpret_cast<void*> (GetProcAddress (module, "scanFile")));
                // Holds what the slot contained before, and null when the engine does not import
                // Beep; a test uses it to be sure that beeps are really being recorded.
                realBeep = replaceImport (module, "KERNEL32.dll", "Beep", reinterpret_cast<void*> (&recordBeep));
            }
            beeps.clear();
        }
        // Gives back only the reference taken in the constructor. The library may stay mapped for
        // a while after this, as the last test shows.
        ~LoadedEngine()
        {
            if (module != nullptr)
                FreeLibrary (module);
        }

        // The state goes in by address, so answers the engine stores in deleteAll and ignoreAll
        // are visible to the caller afterwards.
        bool scanFile (const juce::File& file, PromptState& state)
        {
            return scan (file.getFullPathName().toRawUTF8(), &state);
        }

        HMODULE module;
        KxScanFileFunction scan = nullptr;
        void* realBeep = nullptr;
    };

    // Every state handed out points at this object's engine member, so a Settings must outlive the
    // states made from it. The tests fill it as { { beep, silent } }.
    struct Settings
    {
        KxEngineSettings engine;
        PromptState state() const { PromptState s; s.settings = &engine; return s; }
    };

    // Searches the top-level windows of the whole desktop by title alone, so the result is only
    // meaningful while no other program shows a window with the same title.
    HWND findTopLevel (const wchar_t* title)
    {
        return FindWindowW (nullptr, title);
    }

    // Polls every 20 ms and tests the condition once more after the loop, so one that comes true
    // right at the deadline still counts. The condition therefore runs again after it has
    // succeeded and must bear repeating. No messages are dispatched while waiting.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        const auto deadline = GetTickCount() + (DWORD) timeoutMs;
        while (! condition() && GetTickCount() < deadline)
            Sleep (20);
        return condition();
    }
}

//==============================================================================
struct SignatureCase
{
    // The name also becomes part of the file name, so it may hold only characters Windows allows
    // there. The contents are a function, so each image is built when its row runs; infected is
    // both the expected return value and whether the file must be gone afterwards.
    const char* name;
    std::function<Bytes()> contents;
    bool infected;
};

// Each row writes one file and scans it in silent mode, where a hit is deleted without a question.
// The return value and the file's disappearance must therefore agree.
TEST (GravlokEngine, FindsTheSignatureOnlyInWindowsExecutablesWhereAllOfItFits)
{
    const auto sig = trueSignature();
    const Bytes first127 (sig.begin(), sig.end() - 1);
    Bytes stored (storedSignature, storedSignature + 128);
    // The first byte alone, many times over, before the real thing.
    Bytes decoys (600, sig[0]);

    // The positions sit on the edges. At the very end, 3968 + 128 is exactly 4096. The 600 decoys
    // fill 1000 to 1599 and the signature starts on the last of them, so 599 false starts run
    // straight into the real one, and a search that skips too far after a failed try would miss
    // it. An offset of 0xFFFFFFF0 plus the 248 header bytes wraps to 232 in 32 bits, which would
    // wrongly look like a place inside the file.
    const std::vector<SignatureCase> cases {
        { "in the middle", [&] { return with (executable (4096), sig, 2000); }, true },
        { "at the very end", [&] { return with (executable (4096), sig, 4096 - 128); }, true },
        { "after many first bytes", [&] { return with (with (executable (4096), decoys, 1000), sig, 1599); }, true },
        { "only 127 bytes at the end", [&] { return with (executable (4096), first127, 4096 - 127); }, false },
        { "the stored form", [&] { return with (executable (4096), stored, 2000); }, false },
        { "MZ without PE", [&] { auto b = with (executable (4096), sig, 2000); put32 (b, 0x80, 0x00004551); return b; }, false },
        { "header offset past the file", [&] { auto b = with (executable (4096), sig, 2000); put32 (b, 0x3C, 4096); return b; }, false },
        { "headers not all inside", [&] { auto b = with (executable (4096), sig, 100); put32 (b, 0x3C, 4096 - 247);
                                          // The header starts at 3849 and leaves 247 bytes, one
                                          // fewer than the 248 of the 32-bit headers: 4 for the
                                          // magic, 20 for the file header and 224 for the optional
                                          // header.
                                          put32 (b, 4096 - 247, 0x00004550); return b; }, false },
        { "header offset near 4 GiB", [&] { auto b = with (executable (4096), sig, 2000); put32 (b, 0x3C, 0xFFFFFFF0u); return b; }, false },
        { "no MZ", [&] { auto b = with (executable (4096), sig, 2000); b[0] = 'Z'; b[1] = 'M'; return b; }, false },
        { "shorter than the headers", [&] { return Bytes { 'M', 'Z', 0, 0 }; }, false },
        { "under 128 bytes", [&] { auto b = executable (100); return b; }, false },
        { "signature only, no executable", [&] { return sig; }, false },
        { "empty", [&] { return Bytes(); }, false },
    };

    LoadedEngine engine;
    // These must stop the test, since scanFile calls through the pointer without checking it.
    ASSERT_NE (engine.module, nullptr) << engineFile().getFullPathName();
    ASSERT_NE (engine.scan, nullptr);

    TempFolder folder ("gravlok");
    const Settings silent { { false, true } };   // silent: an infected file just goes
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.write (juce::String ("case-") + c.name, block (c.contents()));
        // A fresh state for each row, so an answer stored during one file cannot decide the next.
        auto state = silent.state();
        EXPECT_EQ (engine.scanFile (file, state), c.infected);
        EXPECT_EQ (file.existsAsFile(), ! c.infected);
        // Deleting in silent mode must not leave an answer behind that would also settle later
        // files.
        EXPECT_FALSE (state.deleteAll || state.ignoreAll);
    }
}

TEST (GravlokEngine, AFileThatSomeoneElseHoldsOpenIsClean)
{
    LoadedEngine engine;
    ASSERT_NE (engine.scan, nullptr);
    TempFolder folder ("gravlok");
    const auto file = folder.write ("held.exe", block (with (executable (4096), trueSignature(), 1000)));

    const Settings silent { { false, true } };
    {
        // Another process holds the file open, reading and sharing with everyone: that
        // still keeps out an exclusive opener. The handle is handed to a suspended copy
        // of this program, and this process lets its own copy go.
        SECURITY_ATTRIBUTES inherit {};
        // The child receives the handle only if it is marked inheritable here and CreateProcessW
        // is also told to inherit handles.
        inherit.nLength = sizeof (inherit);
        inherit.bInheritHandle = TRUE;
        UniqueHandle held (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE (held);
        auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        // CreateProcessW may write into its command line, so it gets a modifiable buffer. The
        // argument would only list the tests should the child ever run, but it stays suspended
        // until it is ended.
        std::wstring commandLine = L"\"" + std::wstring (self.toWideCharPointer()) + L"\" --gtest_list_tests";
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION child {};
        ASSERT_TRUE (CreateProcessW (nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                     nullptr, &startup, &child));
        UniqueHandle childProcess (child.hProcess), childThread (child.hThread);
        // From here the child owns the only open handle. With this copy still open, the file would
        // remain held after the child has gone and the second scan could not succeed.
        held.reset();

        auto state = silent.state();
        EXPECT_FALSE (engine.scanFile (file, state));
        EXPECT_TRUE (file.existsAsFile());
        // Ending a process is asynchronous. Without the wait, the scan below might still meet the
        // inherited handle.
        TerminateProcess (childProcess.get(), 0);
        WaitForSingleObject (childProcess.get(), 10000);
    }
    auto state = silent.state();
    EXPECT_TRUE (engine.scanFile (file, state));   // released: found and removed
    EXPECT_FALSE (file.existsAsFile());
}

TEST (GravlokEngine, TheLibraryCarriesTheSignatureOnlyInItsStoredForm)
{
    juce::MemoryBlock image;
    ASSERT_TRUE (engineFile().loadFileAsData (image));
    const auto* data = static_cast<const unsigned char*> (image.getData());
    // Counts every position where the pattern occurs, overlapping ones included. Adding to i, not
    // subtracting from the size, keeps the bound right for an image shorter than the pattern,
    // where an unsigned difference would wrap.
    const auto count = [&] (const Bytes& pattern)
    {
        int found = 0;
        for (size_t i = 0; i + pattern.size() <= image.getSize(); ++i)
            if (std::memcmp (data + i, pattern.data(), pattern.size()) == 0)
                ++found;
        return found;
    };
    // The two patterns differ in their first byte, so a hit for one can never be a hit for the
    // other at the same place.
    EXPECT_EQ (count (trueSignature()), 0);
    EXPECT_EQ (count (Bytes (storedSignature, storedSignature + 128)), 1);

    // Loaded, it is the true one that matches (the table above: the stored one does not).
    LoadedEngine engine;
    ASSERT_NE (engine.scan, nullptr);
    TempFolder folder ("gravlok");
    const auto file = folder.write ("true.exe", block (with (executable (1024), trueSignature(), 300)));
    const Settings silent { { false, true } };
    auto state = silent.state();
    EXPECT_TRUE (engine.scanFile (file, state));
}

//==============================================================================
struct AnswerCase
{
    // The flags are the settings and earlier answers the scan starts with; deleted is whether the
    // file must be gone afterwards. The scan reports an infection in every row, also where the
    // file is kept.
    const char* name;
    bool beep, silent, deleteAll, ignoreAll;
    bool deleted;
};

// Together the rows fix an order of precedence: silent mode decides first, then "delete all", then
// "ignore all". Beeping is independent of all three, so an ignored file still beeps.
TEST (GravlokEngine, BeepsWhenAskedAndFollowsSilentModeAndTheScansAnswersWithoutAsking)
{
    const std::vector<AnswerCase> cases {
        { "silent, beeping", true, true, false, false, true },
        { "silent, quiet", false, true, false, false, true },
        { "silent wins over ignore all", false, true, false, true, true },
        { "delete all", true, false, true, false, true },
        { "ignore all, still beeping", true, false, false, true, false },
        { "ignore all, quiet", false, false, false, true, false },
        { "delete all before ignore all", false, false, true, true, true },
    };

    LoadedEngine engine;
    ASSERT_NE (engine.scan, nullptr);
    // If the import had not been found, nothing would be recorded and the rows that expect silence
    // would pass without proving anything.
    ASSERT_NE (engine.realBeep, nullptr) << "the engine imports Beep";
    TempFolder folder ("gravlok");
    const auto infected = with (executable (2048), trueSignature(), 700);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        beeps.clear();
        const auto file = folder.write ("infected.exe", block (infected));
        // Windows refuses to delete a read-only file, so the rows that expect deletion also show
        // that the engine copes with that attribute.
        SetFileAttributesW (file.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        const Settings settings { { c.beep, c.silent } };
        auto state = settings.state();
        state.deleteAll = c.deleteAll;
        state.ignoreAll = c.ignoreAll;

        EXPECT_TRUE (engine.scanFile (file, state));
        EXPECT_EQ (! file.existsAsFile(), c.deleted);
        EXPECT_EQ (state.deleteAll, c.deleteAll);   // never cleared, never set without a prompt
        EXPECT_EQ (state.ignoreAll, c.ignoreAll);
        using Beeps = std::vector<std::pair<DWORD, DWORD>>;
        // Two tones in this order, each a pair of frequency in hertz and duration in milliseconds.
        const Beeps expected = c.beep ? Beeps { { 100, 100 }, { 400, 100 } } : Beeps();
        EXPECT_EQ (beeps, expected);
        EXPECT_EQ (findTopLevel (L"Virus Found!"), nullptr);
        // The rows share one file name. A file that was kept must lose its read-only mark before
        // the next row can write over it; for a deleted one the call simply fails.
        SetFileAttributesW (file.getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_NORMAL);
    }

    // Clean files never beep.
    beeps.clear();
    const auto clean = folder.write ("clean.exe", block (executable (2048)));
    // Beeping is on and silent mode off, so a false hit here would be heard.
    const Settings beeping { { true, false } };
    auto state = beeping.state();
    EXPECT_FALSE (engine.scanFile (clean, state));
    EXPECT_TRUE (beeps.empty());
}

//==============================================================================
// A window of the calling thread, as the host's message thread has: while the engine
// waits for its box, messages sent to it from elsewhere must still be answered.
class CallerWindow
{
public:
    // A window belongs to the thread that creates it, and only that thread can dispatch its
    // messages or destroy it, so this object must live and die on the thread that calls the
    // engine. The class registration lasts for the whole process; a second attempt fails and the
    // window is made from the existing class.
    CallerWindow()
    {
        WNDCLASSW wc {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW (nullptr);
        wc.lpszClassName = L"KxGravlokCaller";
        RegisterClassW (&wc);
        window = CreateWindowW (L"KxGravlokCaller", L"caller", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
    }
    ~CallerWindow() { DestroyWindow (window); }
    HWND window;
};

// Closes the box with the title once it shows, after checking that it belongs to a
// thread of its own and that the caller's window answers meanwhile.
struct BoxCloser
{
    // The thread starts in the constructor because the engine's call blocks until its box is
    // closed, so the closer must already be running before scanFile is called.
    BoxCloser (const wchar_t* titleToClose, HWND callerWindow, DWORD callerThread)
        : thread ([=]
          {
              HWND box = nullptr;
              // A window can be found before it is shown, so both are required. On a timeout all
              // flags stay false and the test's expectations fail.
              if (! waitFor ([&] { return (box = findTopLevel (titleToClose)) != nullptr && IsWindowVisible (box); }))
                  return;
              shown = true;
              boxThread = GetWindowThreadProcessId (box, nullptr);
              ownThread = boxThread != callerThread;
              DWORD_PTR answer = 0;
              // WM_NULL asks for nothing, but sent from another thread it returns only once the
              // window's own thread handles it. Success within 5 seconds therefore proves that the
              // caller dispatches messages while it is blocked in scanFile.
              callerAnswered = callerWindow == nullptr
                            || SendMessageTimeoutW (callerWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer) != 0;
              // Posted last, once every flag is stored: closing the box lets scanFile return, and
              // the test then reads the flags without waiting for this thread.
              PostMessageW (box, WM_CLOSE, 0, 0);
          })
    {
    }
    ~BoxCloser() { thread.join(); }

    std::atomic<bool> shown { false }, ownThread { false }, callerAnswered { false };
    std::atomic<DWORD> boxThread { 0 };
    // Declared last so that the flags above are initialised before the thread that writes them
    // starts.
    std::thread thread;
};

TEST (GravlokEngine, ItsBoxesRunOnAThreadOfItsOwnWhileTheCallerKeepsDispatching)
{
    const DeadlockWatchdog watchdog ("the engine's boxes", 120);
    // Held by pointer so that the library can be released in the middle of the test.
    auto engine = std::make_unique<LoadedEngine>();
    ASSERT_NE (engine->scan, nullptr);
    TempFolder folder ("gravlok");
    const auto infected = with (executable (2048), trueSignature(), 700);
    const Settings asking { { false, false } };

    // A prompt closed without an answer counts as "Ignore all"; each call comes from
    // a thread that ends afterwards, as scanner threads do.
    DWORD guiThread = 0;
    // The second round calls from a new thread after the first caller has ended, so the boxes must
    // not depend on the thread that first asked for one.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        const auto file = folder.write ("infected.exe", block (infected));
        // A new state each time; the "ignore all" left by the first round would otherwise suppress
        // the second prompt.
        auto state = asking.state();
        bool result = false;
        std::thread scanner ([&]
        {
            CallerWindow caller;
            // Declared after the caller's window, so it is joined first and the window exists for
            // as long as the closer may send to it.
            BoxCloser closer (L"Virus Found!", caller.window, GetCurrentThreadId());
            result = engine->scanFile (file, state);
            EXPECT_TRUE (closer.shown);
            EXPECT_TRUE (closer.ownThread);
            EXPECT_TRUE (closer.callerAnswered);
            guiThread = closer.boxThread;
        });
        // The result and the thread id are plain variables, so they may be read only after this
        // join.
        scanner.join();
        EXPECT_TRUE (result);
        EXPECT_TRUE (state.ignoreAll);
        EXPECT_FALSE (state.deleteAll);
        EXPECT_TRUE (file.existsAsFile());
    }

    // Idle, the GUI thread ends on its own while the library stays loaded ...
    {
        // Opening the thread by its id must succeed while it is still idling; the handle then lets
        // its end be waited for. SYNCHRONIZE is the only right a wait needs.
        UniqueHandle gui (OpenThread (SYNCHRONIZE, FALSE, guiThread));
        ASSERT_TRUE (gui);
        EXPECT_EQ (WaitForSingleObject (gui.get(), 20000), WAIT_OBJECT_0);
        // GetModuleHandleW adds no reference, so the check itself does not keep the library
        // loaded.
        EXPECT_NE (GetModuleHandleW (L"GRAVLOK32 Engine.dll"), nullptr);
    }

    // ... and a new one starts its JUCE again for the next box. A deletion that fails
    // shows the error box, here from the test's own thread.
    {
        void* realDelete = replaceImport (engine->module, "KERNEL32.dll", "DeleteFileW",
                                          reinterpret_cast<void*> (&refuseDeletion));
        ASSERT_NE (realDelete, nullptr);
        const auto file = folder.write ("undeletable.exe", block (infected));
        CallerWindow caller;
        BoxCloser closer (L"Error", caller.window, GetCurrentThreadId());
        auto state = asking.state();
        // Skips the prompt and goes straight to the deletion, which the replaced import refuses.
        state.deleteAll = true;
        EXPECT_TRUE (engine->scanFile (file, state));
        EXPECT_TRUE (closer.shown);
        EXPECT_TRUE (closer.ownThread);
        EXPECT_TRUE (closer.callerAnswered);
        EXPECT_TRUE (file.existsAsFile());
        replaceImport (engine->module, "KERNEL32.dll", "DeleteFileW", realDelete);
    }

    // Freed by the host, the library goes once its idle GUI thread has shut down.
    engine.reset();
    EXPECT_TRUE (waitFor ([] { return GetModuleHandleW (L"GRAVLOK32 Engine.dll") == nullptr; }, 30000));
}
