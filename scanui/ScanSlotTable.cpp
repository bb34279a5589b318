#include "scanui/ScanSlotTable.h"

#include <algorithm>

ScanSlotTable::ScanSlotTable (int screenHeight)
    : slotCount (std::clamp (screenHeight / slotHeight, 0, maxSlots))
{
    for (int i = 0; i < maxSlots; ++i)
        slotTops[(std::size_t) i] = slotSpacing * i;
}

int ScanSlotTable::findFreeSlot() const
{
    const int n = slotCount;
    if (n == 0)
        return -1;

    // Middle out, the higher-on-screen neighbour first. With one slot the middle
    // (n/2 rounded up) would lie past the end, so it is kept within the slots.
    const int start = std::min (n / 2 + n % 2, n - 1);
    if (! slotUsed[(std::size_t) start])
        return start;

    for (int i = start - 1; i >= 0; --i)
    {
        if (! slotUsed[(std::size_t) i])
            return i;
        const int j = 2 * start - i;
        if (j < n && ! slotUsed[(std::size_t) j])
            return j;
    }

    // i and 2*start-i between them reach every slot: all are taken.
    return -1;
}

ScanSlotTable::Placement ScanSlotTable::place (int currentScreenWidth, int currentScreenHeight)
{
    const int slot = findFreeSlot();
    if (slot >= 0)
    {
        slotUsed[(std::size_t) slot] = true;
        return { slot, (currentScreenWidth - windowWidth) / 2, slotTops[(std::size_t) slot] };
    }

    // The cascade restarts once the next window would start below the screen.
    if (cascadeCount * cascadeStep > currentScreenHeight)
        cascadeCount = 0;
    const int offset = cascadeCount * cascadeStep;
    ++cascadeCount;
    return { -1, offset, offset };
}

void ScanSlotTable::release (int slotIndex)
{
    if (isSlot (slotIndex))
        slotUsed[(std::size_t) slotIndex] = false;
}
