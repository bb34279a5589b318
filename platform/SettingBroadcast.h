// Telling every top-level window that a system setting has changed.
#pragma once

#include "platform/Seam.h"

class SettingBroadcast
{
public:
    virtual ~SettingBroadcast() = default;
    // WM_SETTINGCHANGE to all top-level windows with wParam `action` and lParam the
    // 8-bit text `area`. Returns once every window has handled it or given up on.
    virtual void send (unsigned int action, const char* area) = 0;

    static SettingBroadcast& get();
    static void setForTesting (SettingBroadcast* fake);
    using ScopedFake = Seam<SettingBroadcast, class WindowsSettingBroadcast>::ScopedFake;

    // How long each window has to answer before it is passed over.
    static constexpr unsigned int timeoutMs = 2000;
};

class WindowsSettingBroadcast : public SettingBroadcast
{
public:
    void send (unsigned int action, const char* area) override;
};
