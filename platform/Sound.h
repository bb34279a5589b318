// The detection beeps.
#pragma once

#include "platform/Seam.h"

class Sound
{
public:
    virtual ~Sound() = default;
    virtual void beep (unsigned int frequency, unsigned int milliseconds) = 0;

    // 100 Hz for 100 ms, then 400 Hz for 100 ms.
    static void detectionBeeps();

    static Sound& get();
    static void setForTesting (Sound* fake);
    using ScopedFake = Seam<Sound, class WindowsSound>::ScopedFake;
};

class WindowsSound : public Sound
{
public:
    void beep (unsigned int frequency, unsigned int milliseconds) override;
};
