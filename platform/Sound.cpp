/*
 * Plays the detection signal through the seam, so a fake receives both beeps; the real Beep
 * returns after its tone, keeping them in order.
 */
#include "platform/Sound.h"

#include <windows.h>

Sound& Sound::get() { return Seam<Sound, WindowsSound>::get(); }
void Sound::setForTesting (Sound* fake) { Seam<Sound, WindowsSound>::setForTesting (fake); }

void Sound::detectionBeeps()
{
    auto& sound = get();
    sound.beep (100, 100);
    sound.beep (400, 100);
}

void WindowsSound::beep (unsigned int frequency, unsigned int milliseconds)
{
    Beep (frequency, milliseconds);
}
