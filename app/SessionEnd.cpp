#include "app/SessionEnd.h"
#include "app/KestrixApp.h"
#include "settings/ConfigStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

void SessionEnd::endSession()
{
    ConfigStore::getInstance()->save();
    // What second starts asked for and is still waiting would only hold up the end.
    if (auto* kestrix = dynamic_cast<KestrixApp*> (juce::JUCEApplicationBase::getInstance()))
        kestrix->dropQueuedRequests();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
