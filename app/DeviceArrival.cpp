/*
 * Narrows a device message to a drive root by testing event, device type and unit mask in turn.
 */
#include "app/DeviceArrival.h"
#include "platform/Drives.h"

#include <windows.h>
#include <dbt.h>

int DeviceArrival::lowestDriveIndex (uint32_t unitMask)
{
    int index = 0;
    // Mask 0x24 has bits 2 and 5 set, so the loop stops at 2, drive C.
    while (index < 26 && (unitMask & (1u << index)) == 0)
        ++index;
    return index;
}

juce::String DeviceArrival::arrivedVolumeRoot (uintptr_t wParam, intptr_t lParam)
{
    if (wParam != DBT_DEVICEARRIVAL || lParam == 0)
        return {};
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*> (lParam);
    if (header->dbch_devicetype != DBT_DEVTYP_VOLUME)
        return {};
    // Valid only after the type check above.
    const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*> (lParam);
    const int index = lowestDriveIndex (volume->dbcv_unitmask);
    if (index >= 26)
        return {};
    return Drives::rootForIndex (index);
}
