#include "scanning/LongTimeScanObject.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileVerdict.h"
#include "scanning/ReadAhead.h"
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

void LongTimeScanObject::startReading()
{
    scope = std::make_unique<ScanScope> (targetPath);   // links out of the target are not the scan's
    auto ahead = std::make_unique<ReadAhead> (juce::File (targetPath), firstUndigestedFileSize,
                                              [this] { return shouldStop (watchedWindow.load()); }, scope.get());
    const juce::ScopedLock sl (readAheadLock);
    readAhead = std::move (ahead);
}

void LongTimeScanObject::walkAndFinish (ScanWindow* window, PromptState& state)
{
    watchedWindow = window;
    if (readAhead == nullptr)
        startReading();

    // Files come in walk order, read; this thread digests each before the verdict
    // lock, so scans of other drives go on meanwhile, and judges it.
    while (! shouldStop (window))
    {
        auto* file = readAhead->next();
        if (file == nullptr)
            break;
        if (window != nullptr)
        {
            window->setInfoText (file->path);
            window->setProgress (file->progress);
        }
        digestContents (file->read);
        judgeDigestedFile (engines, file->path, file->read, state, scope.get());
    }

    std::unique_ptr<ReadAhead> done;
    {
        const juce::ScopedLock sl (readAheadLock);
        done = std::move (readAhead);
    }
    done.reset();   // joins its threads, outside the lock requestStop takes

    if (window != nullptr)
    {
        window->setInfoText ("Finishing...");
        window->setProgress (100.0);   // outside 0..1: the bar's busy animation
    }
    if (! stopRequested)
        wait (1000);
}
