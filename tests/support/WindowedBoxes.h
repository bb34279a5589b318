// The program's own front end for tests of the real boxes and windows: the boxes of
// scanui/ and scan windows placed on a screen of the given height.
#pragma once

#include "scanui/ScanWindowManager.h"
#include "scanui/WindowedScanFrontEnd.h"

namespace TestSupport
{
    struct WindowedBoxes
    {
        explicit WindowedBoxes (int screenHeight = 768) : windows (screenHeight) {}

        ScanWindowManager windows;
        WindowedScanFrontEnd frontEnd { windows };
    };
}
