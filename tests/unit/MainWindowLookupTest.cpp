#include "KestrixMainWindow.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
    HWND window (int id) { return reinterpret_cast<HWND> (static_cast<std::intptr_t> (id)); }

    // Top-level windows of one title in the system's order, as FindWindowExA walks them:
    // no "next after" a window that has closed. One of them may close after a given
    // number of lookups, as a scan window does while the installer looks.
    struct ChangingWindows
    {
        struct Entry
        {
            int id;
            bool marked;
        };

        HWND next (const char*, HWND after)
        {
            HWND found = nullptr;
            if (after == nullptr)
            {
                if (! open.empty())
                    found = window (open.front().id);
            }
            else
            {
                const auto at = std::find_if (open.begin(), open.end(), [after] (const Entry& e) { return window (e.id) == after; });
                if (at != open.end() && at + 1 != open.end())
                    found = window ((at + 1)->id);
            }
            if (++lookups == closesAfterLookups)
                open.erase (std::remove_if (open.begin(), open.end(), [this] (const Entry& e) { return e.id == closing; }),
                            open.end());
            return found;
        }

        bool isMarked (HWND w) const
        {
            return std::any_of (open.begin(), open.end(), [w] (const Entry& e) { return window (e.id) == w && e.marked; });
        }

        bool exists (HWND w) const
        {
            return std::any_of (open.begin(), open.end(), [w] (const Entry& e) { return window (e.id) == w; });
        }

        std::vector<Entry> open;
        int closing = 0;
        int closesAfterLookups = 0;
        int lookups = 0;
    };

    struct Case
    {
        const char* what;
        std::vector<ChangingWindows::Entry> windows;   // 1, 2: scan windows; 9: the main window
        int closing, closesAfterLookups;
        int found;                                     // 0: none
    };

    const Case cases[] = {
        { "the marked main window under a scan window",      { { 1, false }, { 9, true } },                0, 0, 9 },
        { "no mark (released versions): the first window",   { { 1, false }, { 9, false } },               0, 0, 1 },
        { "the scan window found first closes meanwhile",    { { 1, false }, { 9, true } },                1, 1, 9 },
        { "a scan window further down closes meanwhile",     { { 1, false }, { 2, false }, { 9, true } }, 2, 2, 9 },
        { "no mark, and the first window closes meanwhile",  { { 1, false }, { 9, false } },               1, 1, 9 },
        { "the only window, a scan window, closes",          { { 1, false } },                             1, 1, 0 },
        { "no window of the title",                          {},                                           0, 0, 0 },
    };
}

TEST (MainWindowLookup, FindsTheMainWindowWhileScanWindowsClose)
{
    for (const auto& c : cases)
    {
        ChangingWindows windows;
        windows.open = c.windows;
        windows.closing = c.closing;
        windows.closesAfterLookups = c.closesAfterLookups;
        EXPECT_EQ (findMarkedWindowOfTitle (windows, "Kestrix v2.6.3"), c.found == 0 ? nullptr : window (c.found)) << c.what;
    }
}

// Windows that close under every walk are not waited out: the lookup gives up.
TEST (MainWindowLookup, EndsWhenEveryWalkIsCutShort)
{
    struct ClosingAlways
    {
        HWND next (const char*, HWND after) { return after == nullptr ? window (++opened) : nullptr; }
        bool isMarked (HWND) const { return false; }
        bool exists (HWND) const { return false; }   // each has closed by the time it is looked at
        int opened = 0;
    } windows;
    findMarkedWindowOfTitle (windows, "Kestrix v2.6.3");
    EXPECT_GT (windows.opened, 1);
    EXPECT_LE (windows.opened, 8);
}
