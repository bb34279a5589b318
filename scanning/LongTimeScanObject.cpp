#include "scanning/LongTimeScanObject.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileVerdict.h"
#include "scanning/FileWalk.h"
#include "scanning/ScanScope.h"
#include "scanning/ScanWindow.h"
#include "scanning/ScanWindowManager.h"
#include "settings/ConfigStore.h"

LongTimeScanObject::LongTimeScanObject (const juce::String& target)
    : juce::Thread ("ScanThread"),
      targetPath (target),
      engines (*EngineRegistry::getInstance()),
      settings (*ConfigStore::getInstance()),
      windows (*ScanWindowManager::getInstance())
{
}

LongTimeScanObject::~LongTimeScanObject()
{
    // The owner joins the thread before deleting it; this is the last line of defence.
    requestStop();
    stopThread (-1);
}

void LongTimeScanObject::requestStop()
{
    stopRequested = true;
    signalThreadShouldExit();
    notify();
}

bool LongTimeScanObject::shouldStop (const ScanWindow* window) const
{
    return stopRequested || (window != nullptr && window->isCancelRequested());
}

PromptState LongTimeScanObject::makePromptState() const
{
    PromptState state;
    state.settings = &settings;
    return state;
}

void LongTimeScanObject::walkAndFinish (ScanWindow* window, PromptState& state)
{
    const ScanScope scope (targetPath);   // links out of the target are not the scan's
    FileWalk walk { juce::File (targetPath), &scope };
    while (! shouldStop (window) && walk.next())
    {
        const auto path = walk.getFile().getFullPathName();
        if (window != nullptr)
        {
            window->setInfoText (path);
            window->setProgress (walk.getEstimatedProgress());
        }
        checkFile (engines, path, state, &scope);
    }

    if (window != nullptr)
    {
        window->setInfoText ("Finishing...");
        window->setProgress (100.0);   // outside 0..1: the bar's busy animation
    }
    if (! stopRequested)
        wait (1000);
}
