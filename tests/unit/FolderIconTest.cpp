/*
 * Checks, against the registry itself, that switching the folder icon on or off changes the
 * override value and then makes the shell reload its icons by setting the icon size to 16 and
 * back. Most tests use a fixture that clears both values and puts a recorder in place of the
 * broadcast. Each recorded message carries the registry state of its moment, which lets a test
 * prove the order of writes and messages. The last test leaves the fixture out, so that real
 * messages go to windows on other threads.
 */
#include "platform/SettingBroadcast.h"
#include "platform/UniqueHandle.h"
#include "repair/FolderIcon.h"
#include "settings/ConfigStore.h"
#include "settings/RegistryAccess.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>
#include <atomic>
#include <cwchar>
#include <thread>
#include <vector>

namespace
{
    // Passed as the fallback when reading, so that a value that does not exist can be told from
    // one that is empty.
    const juce::String absent = "<absent>";

    // Records each broadcast with the icon size and the override as they stood then.
    struct RecordingBroadcast : public SettingBroadcast
    {
        struct Sent
        {
            unsigned int action;
            juce::String area, iconSize, iconOverride;
        };
        std::vector<Sent> sent;

        void send (unsigned int action, const char* area) override
        {
            // The registry is read inside the call, while the refresh is still under way. Read
            // afterwards, the temporary 16 would already be gone.
            sent.push_back ({ action, area, RegistryAccess::readString (FolderIcon::iconSizePath, absent),
                              RegistryAccess::readString (FolderIcon::overridePath, absent) });
        }

        // Comparing the whole list checks the number and the order of the messages at once: 16, 32
        // passes, but 32, 16 or a lone 16 does not.
        juce::StringArray sizes() const
        {
            juce::StringArray result;
            for (const auto& s : sent)
                result.add (s.iconSize);
            return result;
        }
    };

    class FolderIconTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The size is read before it is deleted, or TearDown would have nothing to put back.
            // With both values gone, each test starts as if neither had been set.
            savedSize = RegistryAccess::readString (FolderIcon::iconSizePath, absent);
            RegistryAccess::deleteValue (FolderIcon::iconSizePath);
            RegistryAccess::deleteValue (FolderIcon::overridePath);
        }
        void TearDown() override
        {
            RegistryAccess::deleteValue (FolderIcon::overridePath);
            // A size that was missing is restored by deleting the value; writing savedSize would
            // store the marker text itself.
            if (savedSize == absent)
                RegistryAccess::deleteValue (FolderIcon::iconSizePath);
            else
                RegistryAccess::writeString (FolderIcon::iconSizePath, savedSize);
            ConfigStore::deleteInstance();
        }

        static juce::String iconSize() { return RegistryAccess::readString (FolderIcon::iconSizePath, absent); }
        static juce::String iconOverride() { return RegistryAccess::readString (FolderIcon::overridePath, absent); }

        // Declared before the fake that refers to it, so it is built first and destroyed last.
        RecordingBroadcast broadcast;
        SettingBroadcast::ScopedFake fake { broadcast };
        juce::String savedSize;
    };
}

TEST_F (FolderIconTest, RefreshSetsSixteenThenTheOldSizeTellingTheShellEachTime)
{
    struct SizeCase
    {
        juce::String before, during, after;
    };
    // A missing size ends as a written 32, 48 comes back as 48, and 16 stays 16 throughout. In the
    // last case the value never differs, yet both messages are still expected.
    for (const auto& c : { SizeCase { absent, "16", "32" }, SizeCase { "48", "16", "48" }, SizeCase { "16", "16", "16" } })
    {
        SCOPED_TRACE (c.before);
        broadcast.sent.clear();
        if (c.before == absent)
            RegistryAccess::deleteValue (FolderIcon::iconSizePath);
        else
            RegistryAccess::writeString (FolderIcon::iconSizePath, c.before);

        FolderIcon::refreshShellIcons();
        EXPECT_EQ (broadcast.sizes(), juce::StringArray (c.during, c.after));
        for (const auto& s : broadcast.sent)
        {
            EXPECT_EQ (s.action, 0x2Eu);
            EXPECT_EQ (s.area, "WindowMetrics");
        }
        EXPECT_EQ (iconSize(), c.after);
    }
}

TEST_F (FolderIconTest, EnableWritesTheLibraryOfAFolderWithBlanksUnquotedEachTime)
{
    ConfigStore::createInstance ("C:\\Program Files\\Kestrix Anti Virus");
    const juce::String expected = "C:\\Program Files\\Kestrix Anti Virus\\resource.dll,0";

    FolderIcon::enableFolderIcon();
    // Stops the test here if nothing was sent, since the next line reads the first element.
    ASSERT_EQ (broadcast.sent.size(), 2u);
    EXPECT_EQ (broadcast.sent[0].iconOverride, expected);   // written before the refresh
    EXPECT_EQ (iconOverride(), expected);

    FolderIcon::enableFolderIcon();
    // The list was not cleared, so four means two messages from each call: enabling again
    // refreshes even though the override is already right.
    EXPECT_EQ (broadcast.sent.size(), 4u);
    EXPECT_EQ (iconOverride(), expected);
    EXPECT_EQ (iconSize(), "32");
}

// Without an installation folder the override would name resource.dll relative to
// wherever the shell runs: nothing is written and nothing refreshed.
TEST_F (FolderIconTest, EnableWithoutAnInstallationFolderDoesNothing)
{
    ConfigStore::createInstance ("null");
    FolderIcon::enableFolderIcon();
    EXPECT_TRUE (broadcast.sent.empty());
    EXPECT_EQ (iconOverride(), absent);
}

// Without the right to write the machine-wide key (no administrator rights) nothing
// is written and the icons are not refreshed; switching off still refreshes.
TEST_F (FolderIconTest, WithoutWriteAccessEnableDoesNothingAndDisableStillRefreshes)
{
    ConfigStore::createInstance ("C:\\Kestrix");
    const auto keyPath = juce::String (FolderIcon::shellIconsKey);
    HKEY created = nullptr;
    // WRITE_DAC is what allows the access list to be replaced. Rights are checked when the key is
    // opened, so this handle can still put the old list back after the key is locked, when a new
    // request to write would be refused. KEY_WOW64_64KEY selects the 64-bit view of the registry.
    ASSERT_EQ (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath.toWideCharPointer(), 0, nullptr, 0,
                                KEY_READ | WRITE_DAC | KEY_WOW64_64KEY, nullptr, &created, nullptr), ERROR_SUCCESS);
    const UniqueRegistryKey key (created);
    // Kept to be put back: the lock would outlive the test in this wineserver.
    DWORD size = 0;
    // With no buffer, this call only reports the size needed, so its result is not checked.
    RegGetKeySecurity (created, DACL_SECURITY_INFORMATION, nullptr, &size);
    juce::HeapBlock<char> original (size);
    ASSERT_EQ (RegGetKeySecurity (created, DACL_SECURITY_INFORMATION, original.get(), &size), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // The list is protected from inheritance and grants key read to everyone, administrators and
    // the system, with no write right for any of them. Running the test as administrator therefore
    // does not defeat the lock.
    ASSERT_TRUE (ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;;KR;;;SY)",
                                                                      SDDL_REVISION_1, &readOnly, nullptr));
    ASSERT_EQ (RegSetKeySecurity (created, DACL_SECURITY_INFORMATION, readOnly), ERROR_SUCCESS);
    LocalFree (readOnly);

    // From here until the old list is back, results are only stored. A failing ASSERT in between
    // would leave the test at once, with the key still locked.
    FolderIcon::enableFolderIcon();
    const auto afterEnable = broadcast.sent.size();
    const auto overrideAfterEnable = iconOverride();
    FolderIcon::disableFolderIcon();
    const auto afterDisable = broadcast.sent.size();

    ASSERT_EQ (RegSetKeySecurity (created, DACL_SECURITY_INFORMATION, original.get()), ERROR_SUCCESS);
    EXPECT_EQ (afterEnable, 0u);
    EXPECT_EQ (overrideAfterEnable, absent);
    EXPECT_EQ (afterDisable, 2u);
}

TEST_F (FolderIconTest, DisableRemovesTheOverrideAndRefreshesEvenWhenItWasNeverOn)
{
    FolderIcon::disableFolderIcon();
    EXPECT_EQ (broadcast.sizes(), juce::StringArray ("16", "32"));
    EXPECT_EQ (iconOverride(), absent);

    broadcast.sent.clear();
    // Written directly rather than through enableFolderIcon, so the test needs no ConfigStore.
    RegistryAccess::writeString (FolderIcon::overridePath, "C:\\Kestrix\\resource.dll,0");
    FolderIcon::disableFolderIcon();
    ASSERT_EQ (broadcast.sent.size(), 2u);
    EXPECT_EQ (broadcast.sent[0].iconOverride, absent);   // gone before the shell is told
    EXPECT_EQ (iconOverride(), absent);
}

namespace
{
    // A top-level window on a thread of its own that either answers its messages
    // (and records the setting changes) or never looks at them.
    class OtherWindow
    {
    public:
        // Returns only once the window exists and its procedure is replaced, so a broadcast sent
        // right afterwards cannot miss it. The window is created on the new thread because
        // messages sent to a window are handled by the thread that created it.
        explicit OtherWindow (bool answers)
            : thread ([this, answers]
              {
                  // Without a parent it is a top-level window, the kind a broadcast reaches.
                  // STATIC is a system class, so none has to be registered.
                  window = CreateWindowExW (0, L"STATIC", L"kx other window", WS_OVERLAPPED, 0, 0, 40, 40,
                                            nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
                  // Set before the procedure is replaced, because proc takes its object from here
                  // on the first message.
                  SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
                  previous = reinterpret_cast<WNDPROC> (SetWindowLongPtrW (window, GWLP_WNDPROC,
                                                                          reinterpret_cast<LONG_PTR> (&OtherWindow::proc)));
                  ready = true;
                  if (! answers)
                  {
                      while (! finished)
                          Sleep (20);   // never pumps
                  }
                  else
                  {
                      MSG msg;
                      // The wait ends after 20 ms even without messages, so a change of finished
                      // is noticed. Messages sent from other threads reach proc inside
                      // PeekMessageW; DispatchMessageW handles the posted ones.
                      while (! finished)
                          if (MsgWaitForMultipleObjects (0, nullptr, FALSE, 20, QS_ALLINPUT) == WAIT_OBJECT_0)
                              while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
                                  DispatchMessageW (&msg);
                  }
                  // A window can be destroyed only by the thread that created it, so this cannot
                  // move to the destructor.
                  DestroyWindow (window);
              })
        {
            while (! ready)
                Sleep (5);
        }

        ~OtherWindow()
        {
            // The flag must be set before the join, as both loops run until they see it.
            finished = true;
            thread.join();
        }

        std::atomic<int> settingChanges { 0 };
        // Starts true and can only turn false, so it would also hold if no message came; it means
        // something only together with the count.
        std::atomic<bool> rightContent { true };

    private:
        static LRESULT CALLBACK proc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
        {
            auto* self = reinterpret_cast<OtherWindow*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));
            if (message == WM_SETTINGCHANGE)
            {
                ++self->settingChanges;
                // sent as 8-bit text, it reaches a Unicode window converted
                if (wParam != 0x2E || lParam == 0 || std::wcscmp (reinterpret_cast<const wchar_t*> (lParam), L"WindowMetrics") != 0)
                    self->rightContent = false;
            }
            // Each message goes on to the window's earlier procedure, so recording does not change
            // how the window responds.
            return CallWindowProcW (self->previous, hwnd, message, wParam, lParam);
        }

        HWND window = nullptr;
        WNDPROC previous = nullptr;
        std::atomic<bool> ready { false }, finished { false };
        // Declared last because members are initialised in order: the thread starts at once and
        // uses the ones above.
        std::thread thread;
    };
}

// The real broadcast: windows that answer get both messages with their content; one
// that never answers holds each of them up no longer than the time-out.
TEST (SettingBroadcast, ReachesOtherWindowsAndPassesOverOneThatNeverAnswers)
{
    // There is no fixture here to save the size, so the test keeps it and restores it at the end.
    const auto savedSize = RegistryAccess::readString (FolderIcon::iconSizePath, absent);
    {
        OtherWindow listener (true);
        FolderIcon::refreshShellIcons();
        // Read without waiting, so both messages must have been handled, not just queued, by the
        // time the refresh returns.
        EXPECT_EQ (listener.settingChanges.load(), 2);
        EXPECT_TRUE (listener.rightContent.load());
    }
    {
        OtherWindow hung (false);
        const auto started = juce::Time::getMillisecondCounter();
        FolderIcon::refreshShellIcons();
        // Unsigned subtraction gives the right span even if the counter wraps in between. With a
        // time-out of 1000 ms, for example, the bounds below would be 900 and 5500 ms: two
        // messages times two windows, plus 1500 ms of slack.
        const auto elapsed = juce::Time::getMillisecondCounter() - started;
        // Each window gets the time-out; Wine gives the hung thread a second top-level
        // window (its IME window), so a broadcast waits at most twice the time-out.
        EXPECT_LE (elapsed, 2 * 2 * SettingBroadcast::timeoutMs + 1500);
        EXPECT_GE (elapsed, SettingBroadcast::timeoutMs - 100);   // the window really held it up
    }
    if (savedSize == absent)
        RegistryAccess::deleteValue (FolderIcon::iconSizePath);
    else
        RegistryAccess::writeString (FolderIcon::iconSizePath, savedSize);
}
