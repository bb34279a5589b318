// What happens when Windows (or the installer) ends the session: the settings are
// saved and the program quits. Every window titled like the main window reacts
// the same way, since the installer finds whichever of them is newest.
#pragma once

namespace SessionEnd
{
    void endSession();
}
