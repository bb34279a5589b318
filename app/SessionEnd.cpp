#include "app/SessionEnd.h"
#include "settings/ConfigStore.h"

#include <juce_gui_basics/juce_gui_basics.h>

void SessionEnd::endSession()
{
    ConfigStore::getInstance()->save();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
