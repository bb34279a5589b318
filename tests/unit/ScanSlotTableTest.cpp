/*
 * Checks how scan windows get their places: centred slots stacked down the screen and handed out
 * from the middle, then a diagonal cascade once no slot is free. The slot count comes from the
 * height given to the constructor, while place takes the current screen size for each window and
 * returns a slot index with a position, or -1 for a cascaded window. A table remembers its used
 * slots and cascade offset between calls, so the tests build their own tables and the order of
 * calls matters.
 */
#include "scanui/ScanSlotTable.h"
#include <gtest/gtest.h>
#include <vector>

using Placement = ScanSlotTable::Placement;

// Beside Placement's own namespace, where gtest's comparisons find them.
static bool operator== (const Placement& a, const Placement& b)
{
    return a.slotIndex == b.slotIndex && a.x == b.x && a.y == b.y;
}

// gtest prints a Placement through this when a comparison fails; without it the message would show
// raw bytes.
static std::ostream& operator<< (std::ostream& out, const Placement& p)
{
    return out << "{slot " << p.slotIndex << " at " << p.x << "," << p.y << "}";
}

namespace
{

    struct OpeningCase
    {
        const char* name;
        int screenWidth;
        int screenHeight;
        int slotCount;
        std::vector<Placement> openings;   // windows opened one after another, none closed
    };

    // The expected x centres a 400 pixel window: (1024 - 400) / 2 = 312, and (300 - 400) / 2 =
    // -50, which is not clamped. Tops step by 155, but the counts follow whole steps of 150 in the
    // height: 299 gives one slot, 300 gives two.
    const OpeningCase openingCases[] = {
        { "768 high: middle out, then cascade", 1024, 768, 5,
          { { 3, 312, 465 }, { 2, 312, 310 }, { 4, 312, 620 }, { 1, 312, 155 }, { 0, 312, 0 },
            { -1, 0, 0 }, { -1, 20, 20 } } },
        { "1024 high: six slots", 1280, 1024, 6,
          { { 3, 440, 465 }, { 2, 440, 310 }, { 4, 440, 620 }, { 1, 440, 155 }, { 5, 440, 775 },
            { 0, 440, 0 }, { -1, 0, 0 } } },
        { "two slots", 800, 300, 2,
          { { 1, 200, 155 }, { 0, 200, 0 }, { -1, 0, 0 } } },
        { "three slots", 800, 450, 3,
          { { 2, 200, 310 }, { 1, 200, 155 }, { 0, 200, 0 }, { -1, 0, 0 } } },
        { "one slot stays within the table", 640, 150, 1,
          { { 0, 120, 0 }, { -1, 0, 0 }, { -1, 20, 20 } } },
        { "299 high is still one slot", 640, 299, 1,
          { { 0, 120, 0 }, { -1, 0, 0 } } },
        { "no slots below 150", 640, 149, 0,
          { { -1, 0, 0 }, { -1, 20, 20 }, { -1, 40, 40 } } },
        { "narrow screen centres off the left edge", 300, 768, 5,
          { { 3, -50, 465 } } },
    };
}

TEST (ScanSlotTable, PlacesWindowsInOrder)
{
    for (const auto& c : openingCases)
    {
        ScanSlotTable table (c.screenHeight);
        EXPECT_EQ (table.getSlotCount(), c.slotCount) << c.name;
        for (size_t i = 0; i < c.openings.size(); ++i)
            EXPECT_EQ (table.place (c.screenWidth, c.screenHeight), c.openings[i]) << c.name << ", window " << i;
    }
}

TEST (ScanSlotTable, SlotTopsAndTallScreenLimit)
{
    ScanSlotTable table768 (768);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (table768.getSlotTop (i), 155 * i);

    // 40 slots at most, however tall the screen; all of them can be taken and the
    // next window cascades.
    ScanSlotTable tall (100000);
    ASSERT_EQ (tall.getSlotCount(), ScanSlotTable::maxSlots);
    std::vector<bool> taken (ScanSlotTable::maxSlots, false);
    for (int i = 0; i < ScanSlotTable::maxSlots; ++i)
    {
        const auto p = tall.place (1024, 100000);
        // These two must stop the test, since slotIndex is used as a vector index next; -1 cast to
        // size_t would land far outside it.
        ASSERT_GE (p.slotIndex, 0);
        ASSERT_LT (p.slotIndex, ScanSlotTable::maxSlots);
        EXPECT_FALSE (taken[(size_t) p.slotIndex]) << "slot " << p.slotIndex << " given twice";
        taken[(size_t) p.slotIndex] = true;
        if (i == 0)
        {
            // With 40 slots the first one given is 40 / 2 = 20, just as six slots start at 3.
            EXPECT_EQ (p.slotIndex, 20);
        }
    }
    EXPECT_EQ (tall.place (1024, 100000), (Placement { -1, 0, 0 }));
}

TEST (ScanSlotTable, ClosedSlotIsReused)
{
    ScanSlotTable table (768);
    table.place (1024, 768);            // 3
    table.place (1024, 768);            // 2
    table.place (1024, 768);            // 4
    table.release (2);
    EXPECT_FALSE (table.isSlotUsed (2));
    EXPECT_EQ (table.place (1024, 768), (Placement { 2, 312, 310 }));
    EXPECT_EQ (table.place (1024, 768), (Placement { 1, 312, 155 }));

    // Releasing a cascaded window (-1) or a number outside the table changes nothing.
    table.release (-1);
    table.release (ScanSlotTable::maxSlots);
    // Slots 3, 4, 2 and 1 are taken here, so 0 is the last free one and the call after it starts
    // the cascade.
    EXPECT_EQ (table.place (1024, 768), (Placement { 0, 312, 0 }));
    EXPECT_EQ (table.place (1024, 768), (Placement { -1, 0, 0 }));
}

TEST (ScanSlotTable, CascadeRestartsBelowTheScreen)
{
    ScanSlotTable table (768);
    for (int i = 0; i < 5; ++i)
        ASSERT_GE (table.place (1024, 768).slotIndex, 0);
    std::vector<int> offsets;
    // 41 windows cover one full run of 39 offsets, 0 to 760, and the first two after the restart.
    for (int i = 0; i < 41; ++i)
    {
        const auto p = table.place (1024, 768);
        EXPECT_EQ (p.slotIndex, -1);
        EXPECT_EQ (p.x, p.y);
        offsets.push_back (p.y);
    }
    for (int i = 0; i <= 38; ++i)
        EXPECT_EQ (offsets[(size_t) i], 20 * i);   // 0, 20, ..., 760
    EXPECT_EQ (offsets[39], 0);                    // 780 would start below 768
    EXPECT_EQ (offsets[40], 20);

    // The current height decides, not the one the slots were measured with.
    ScanSlotTable shrunk (100);
    for (int i = 0; i < 4; ++i)
        shrunk.place (1024, 768);                  // 0, 20, 40, 60
    EXPECT_EQ (shrunk.place (1024, 50).y, 0);      // 80 > 50
}
