#include "platform/SettingBroadcast.h"

#include <windows.h>

SettingBroadcast& SettingBroadcast::get() { return Seam<SettingBroadcast, WindowsSettingBroadcast>::get(); }
void SettingBroadcast::setForTesting (SettingBroadcast* fake) { Seam<SettingBroadcast, WindowsSettingBroadcast>::setForTesting (fake); }

void WindowsSettingBroadcast::send (unsigned int action, const char* area)
{
    // A plain SendMessage waits for ever on a window that has stopped answering; the
    // time-out and SMTO_ABORTIFHUNG pass such a window over.
    DWORD_PTR result = 0;
    SendMessageTimeoutA (HWND_BROADCAST, WM_SETTINGCHANGE, static_cast<WPARAM> (action),
                         reinterpret_cast<LPARAM> (area), SMTO_ABORTIFHUNG, timeoutMs, &result);
}
