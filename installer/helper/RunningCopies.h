// The programs of an installation that are running, found by their image file.
#pragma once

#include <string>

namespace RunningCopies
{
    // Waits until no process runs Kestrix.exe or IcoSweep.exe of the folder, at most
    // `milliseconds`. True when none runs (also when the folder holds neither file).
    // Processes that start meanwhile are waited for too.
    bool waitForEnd (const std::wstring& folder, unsigned milliseconds);
}
