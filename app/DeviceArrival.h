// Reading a drive arrival out of a WM_DEVICECHANGE message.
#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>

namespace DeviceArrival
{
    // The index of the lowest drive in the unit mask (0 = A ... 25 = Z), or 26 when
    // the mask names none.
    int lowestDriveIndex (uint32_t unitMask);

    // The root ("F:\") of the volume that a DBT_DEVICEARRIVAL announces, or empty for
    // other events, other device types, an empty mask or a missing broadcast header.
    juce::String arrivedVolumeRoot (uintptr_t wParam, intptr_t lParam);
}
