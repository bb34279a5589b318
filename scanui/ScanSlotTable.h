// Where the scan windows go: a column of slots filled from the middle of the screen
// outwards, and a cascade from the top-left corner once every slot is taken.
// Not locked: the ScanWindowManager serialises every use.
#pragma once

#include <array>
#include <cstddef>

class ScanSlotTable
{
public:
    static constexpr int maxSlots = 40;
    static constexpr int slotHeight = 150;      // screen height per slot
    static constexpr int slotSpacing = 155;     // distance between slot tops
    static constexpr int cascadeStep = 20;
    static constexpr int windowWidth = 400;

    struct Placement
    {
        int slotIndex;   // -1 when cascaded
        int x;
        int y;
    };

    // The slots are measured once, from the screen height at creation.
    explicit ScanSlotTable (int screenHeight);

    // Takes a free slot, or the next cascade position, for a screen of the current size.
    Placement place (int currentScreenWidth, int currentScreenHeight);
    // Frees a slot taken by place(); -1 and out-of-range numbers are ignored.
    void release (int slotIndex);

    int getSlotCount() const noexcept { return slotCount; }
    int getSlotTop (int slotIndex) const noexcept { return isSlot (slotIndex) ? slotTops[(std::size_t) slotIndex] : -1; }
    bool isSlotUsed (int slotIndex) const noexcept { return isSlot (slotIndex) && slotUsed[(std::size_t) slotIndex]; }

private:
    bool isSlot (int slotIndex) const noexcept { return slotIndex >= 0 && slotIndex < slotCount; }
    int findFreeSlot() const;   // -1 when every slot is taken

    int slotCount = 0;
    std::array<int, maxSlots> slotTops {};
    std::array<bool, maxSlots> slotUsed {};
    int cascadeCount = 0;
};
