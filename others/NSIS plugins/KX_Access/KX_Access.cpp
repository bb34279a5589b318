// KX_Access: the installer's plug-in that sets who may write what in the installation.
// Every call pops one path from the installer's stack and pushes "ok" or
// "error <Win32 code>":
//
//   KX_Access::protectFolder <folder>    the folder and all it holds writable by
//       administrators and the system only, readable and runnable by users; nothing
//       is inherited from above, so a folder outside Program Files is as safe.
//   KX_Access::allowUsersToWrite <file>  users may also read and write this one file
//       (not delete it, not change its rights).
//   KX_Access::forgetUsers <file>        takes that right away again.
//   KX_Access::inheritFolder <folder>    the folder's rights come from above again.
//
// Built without the C runtime: nothing but kernel32 and advapi32 is needed beside it.
#include "AccessRules.h"

namespace
{
    // The NSIS stack: a list of strings of the installer's string size.
    struct StackEntry
    {
        StackEntry* next;
        WCHAR text[1];
    };

    bool pop (StackEntry** stack, WCHAR* out, int size)
    {
        if (stack == nullptr || *stack == nullptr || size <= 0)
            return false;
        StackEntry* top = *stack;
        int i = 0;
        for (; i < size - 1 && top->text[i] != 0; ++i)
            out[i] = top->text[i];
        out[i] = 0;
        *stack = top->next;
        GlobalFree (top);
        return true;
    }

    void push (StackEntry** stack, const WCHAR* text, int size)
    {
        if (stack == nullptr || size <= 0)
            return;
        auto* entry = static_cast<StackEntry*> (GlobalAlloc (GPTR, sizeof (StackEntry) + (SIZE_T) size * sizeof (WCHAR)));
        if (entry == nullptr)
            return;
        for (int i = 0; i < size - 1 && text[i] != 0; ++i)
            entry->text[i] = text[i];
        entry->next = *stack;
        *stack = entry;
    }

    void pushResult (StackEntry** stack, DWORD error, int size)
    {
        if (error == ERROR_SUCCESS)
            return push (stack, L"ok", size);
        WCHAR text[24] = L"error ";
        WCHAR digits[12];
        int n = 0;
        do
        {
            digits[n++] = (WCHAR) (L'0' + error % 10);
            error /= 10;
        } while (error != 0);
        int at = 6;
        while (n > 0)
            text[at++] = digits[--n];
        text[at] = 0;
        push (stack, text, size);
    }

    template <typename Action>
    void run (int size, void* stack, Action action)
    {
        auto** top = static_cast<StackEntry**> (stack);
        constexpr int capacity = MAX_PATH * 4;
        WCHAR path[capacity];
        if (! pop (top, path, size < capacity ? size : capacity))
            return pushResult (top, ERROR_INVALID_PARAMETER, size);
        pushResult (top, action (path), size);
    }
}

// Loading the library does nothing of its own.
extern "C" BOOL WINAPI KxAccessEntry (HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}

// The NSIS 3 plug-in calls: parent window, string size, variables, stack, extra
// parameters; cdecl, so the installer removes them.
extern "C" __declspec (dllexport) void __cdecl protectFolder (HWND, int size, void*, void* stack, void*)
{
    run (size, stack, KxAccess::protectFolder);
}

extern "C" __declspec (dllexport) void __cdecl allowUsersToWrite (HWND, int size, void*, void* stack, void*)
{
    run (size, stack, [] (WCHAR* file) { return KxAccess::setUsersEntry (file, true); });
}

extern "C" __declspec (dllexport) void __cdecl forgetUsers (HWND, int size, void*, void* stack, void*)
{
    run (size, stack, [] (WCHAR* file) { return KxAccess::setUsersEntry (file, false); });
}

extern "C" __declspec (dllexport) void __cdecl inheritFolder (HWND, int size, void*, void* stack, void*)
{
    run (size, stack, KxAccess::inheritFromAbove);
}
