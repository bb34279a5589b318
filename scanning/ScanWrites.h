// Whether a scan may still change anything: delete a file, add a definition, hand a
// file to an engine plug-in (which may delete it). Not once the program has begun to
// end: the bridge to the message thread closes then, for good, and with it this. A
// scan thread that the end of the session left behind in a system call therefore
// writes nothing when it comes back.
#pragma once

#include "scanning/MessageThreadBridge.h"

namespace ScanWrites
{
    inline bool allowed() { return ! MessageThreadBridge::isClosed(); }
}
