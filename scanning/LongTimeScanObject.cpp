#include "scanning/LongTimeScanObject.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileVerdict.h"
#include "scanning/ReadAhead.h"
#include "scanning/ScanFrontEnd.h"
#include "scanning/ScanScope.h"
#include "settings/ConfigStore.h"

LongTimeScanObject::LongTimeScanObject (const juce::String& target, EngineRegistry& enginesToUse,
                                        ScanFrontEnd& frontEndToUse)
    : juce::Thread ("ScanThread"),
      targetPath (target),
      engines (enginesToUse),
      settings (enginesToUse.getSettings()),
      frontEnd (frontEndToUse)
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

bool LongTimeScanObject::shouldStop (const ScanProgress* progress) const
{
    return stopRequested || (progress != nullptr && progress->isCancelRequested());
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
                                              [this] { return shouldStop (watchedProgress.load()); }, scope.get());
    const juce::ScopedLock sl (readAheadLock);
    readAhead = std::move (ahead);
}

void LongTimeScanObject::walkAndFinish (ScanProgress* progress, PromptState& state)
{
    watchedProgress = progress;
    if (readAhead == nullptr)
        startReading();

    // Files come in walk order, read; this thread digests each before the verdict
    // lock, so scans of other drives go on meanwhile, and judges it.
    while (! shouldStop (progress))
    {
        auto* file = readAhead->next();
        if (file == nullptr)
            break;
        if (progress != nullptr)
        {
            progress->setInfoText (file->path);
            progress->setProgress (file->progress);
        }
        digestContents (file->read);
        judgeDigestedFile (engines, frontEnd, file->path, file->read, state, scope.get());
    }

    std::unique_ptr<ReadAhead> done;
    {
        const juce::ScopedLock sl (readAheadLock);
        done = std::move (readAhead);
    }
    done.reset();   // joins its threads, outside the lock requestStop takes

    if (progress != nullptr)
    {
        progress->setInfoText ("Finishing...");
        progress->setProgress (100.0);   // outside 0..1: the bar's busy animation
    }
    if (! stopRequested)
        wait (1000);
}
