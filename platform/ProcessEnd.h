// Ending the process at once, for the end of a session that a thread stuck in a system
// call would otherwise hold up: nothing more of this process runs, that thread
// included, and no destructor or library detach touches what it still uses.
#pragma once

namespace ProcessEnd
{
    [[noreturn]] void now (unsigned int exitCode);
}
