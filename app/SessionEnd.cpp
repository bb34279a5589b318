#include "app/SessionEnd.h"
#include "app/KestrixApp.h"
#include "scanning/ScanManager.h"
#include "settings/ConfigStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

void SessionEnd::endSession()
{
    ConfigStore::getInstance()->save();
    // What second starts asked for and is still waiting would only hold up the end.
    if (auto* kestrix = dynamic_cast<KestrixApp*> (juce::JUCEApplicationBase::getInstance()))
        kestrix->dropQueuedRequests();
    // Scans stop writing and wind down now; an engine's box open meanwhile (which may
    // hold this very thread in a "-file" scan) closes unanswered.
    ScanManager::getInstance()->requestStopAll();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
