/*
 * Puts hookProc in front of the window's own procedure and finds the hook object again through a
 * window property. Each message goes to the handler first and then on to the previous procedure,
 * whatever the handler did with it.
 */
#include "platform/NativeMessageHook.h"

#include <windows.h>

namespace
{
    const wchar_t* const hookProperty = L"KestrixMessageHook";
}

NativeMessageHook::~NativeMessageHook()
{
    detach();
}

void NativeMessageHook::attach (juce::Component& window, Handler newHandler)
{
    // One hook serves one window; attaching again lets go of the former one first.
    detach();
    auto* handle = static_cast<HWND> (window.getWindowHandle());
    if (handle == nullptr)
        return;
    handler = std::move (newHandler);
    hwnd = handle;
    // Set before the procedure is swapped, so the first message through hookProc already finds its
    // object.
    SetPropW (handle, hookProperty, this);
    previousProc = SetWindowLongPtrW (handle, GWLP_WNDPROC,
                                      reinterpret_cast<LONG_PTR> (&NativeMessageHook::hookProc));
}

void NativeMessageHook::detach()
{
    if (hwnd == nullptr)
        return;
    auto* handle = static_cast<HWND> (hwnd);
    if (IsWindow (handle))
    {
        // Put back only while hookProc is still the outermost procedure; otherwise a later
        // subclass would be cut out.
        if (GetWindowLongPtrW (handle, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR> (&NativeMessageHook::hookProc))
            SetWindowLongPtrW (handle, GWLP_WNDPROC, previousProc);
        RemovePropW (handle, hookProperty);
    }
    hwnd = nullptr;
    previousProc = 0;
    handler = nullptr;
}

intptr_t __stdcall NativeMessageHook::hookProc (void* window, unsigned int message, uintptr_t wParam, intptr_t lParam)
{
    auto* handle = static_cast<HWND> (window);
    auto* hook = static_cast<NativeMessageHook*> (GetPropW (handle, hookProperty));
    if (hook == nullptr)
        return DefWindowProcW (handle, message, wParam, lParam);

    // Read before the handler runs, because a detach from inside it clears previousProc.
    const auto previous = reinterpret_cast<WNDPROC> (hook->previousProc);
    if (hook->handler != nullptr)
    {
        // The handler may end the program; keep what is needed to chain on.
        auto handlerCopy = hook->handler;
        handlerCopy (message, wParam, lParam);
    }
    return CallWindowProcW (previous, handle, message, wParam, lParam);
}
