#include "scanning/LongTimeScanObject.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileVerdict.h"
#include "scanning/ReadAhead.h"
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
    {
        const juce::ScopedLock sl (readAheadLock);
        if (readAhead != nullptr)
            readAhead->stop();
    }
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
    {
        // Reads and digests the next files while this thread judges, one at a time in
        // walk order; a cancel stops the reading at once.
        ReadAhead ahead (juce::File (targetPath), firstUndigestedFileSize, [this, window] { return shouldStop (window); });
        {
            const juce::ScopedLock sl (readAheadLock);
            readAhead = &ahead;
        }

        while (! shouldStop (window))
        {
            auto* file = ahead.next();
            if (file == nullptr)
                break;
            if (window != nullptr)
            {
                window->setInfoText (file->path);
                window->setProgress (file->progress);
            }
            digestContents (file->read);   // before the verdict lock: scans of other drives go on meanwhile
            judgeDigestedFile (engines, file->path, file->read, state);
        }

        const juce::ScopedLock sl (readAheadLock);
        readAhead = nullptr;
    }

    if (window != nullptr)
    {
        window->setInfoText ("Finishing...");
        window->setProgress (100.0);   // outside 0..1: the bar's busy animation
    }
    if (! stopRequested)
        wait (1000);
}
