// The windows of this process that other threads run: the boxes an engine plug-in
// shows from a thread of its own (or from the scanner thread that called it).
#pragma once

namespace ProcessWindows
{
    // Posts WM_CLOSE to every visible top-level window of this process that a thread
    // other than the calling one runs, as if its user had closed it: a box answers
    // "no answer" and its caller goes on. Returns the number of windows asked.
    int closeThoseOfOtherThreads();
}
