// The base of the folder and drive scanner threads: the walk over a target's files,
// the progress the walk reports, and the wind-down every scan goes through.
#pragma once

#include "KestrixEngine.h"
#include <juce_core/juce_core.h>
#include <atomic>
#include <memory>

class ConfigStore;
class EngineRegistry;
class ReadAhead;
class ScanFrontEnd;
class ScanProgress;
class ScanScope;

class LongTimeScanObject : public juce::Thread
{
public:
    ~LongTimeScanObject() override;

    const juce::String& getTargetPath() const noexcept { return targetPath; }
    bool isFinished() const noexcept { return finished; }

    // At shutdown: the walk stops before its next file and the closing pause is cut short.
    void requestStop();

protected:
    // The settings are the registry's; prompts and the progress window go to the front end.
    LongTimeScanObject (const juce::String& target, EngineRegistry& engines, ScanFrontEnd& frontEnd);

    // Starts walking and reading ahead of the verdicts. Nothing a user sees depends on
    // it, so a folder scan starts it before its window opens.
    void startReading();
    // Walks every file below targetPath (recursively, hidden and system files too, each
    // folder once however many links lead to it, none that leads out of the target),
    // judging each in walk order while the read-ahead reads the next ones (started
    // here unless it is already); what really lies outside the target is neither judged
    // nor deleted. Then "Finishing..." and the pause.
    void walkAndFinish (ScanProgress* progress, PromptState& state);
    bool shouldStop (const ScanProgress* progress) const;
    PromptState makePromptState() const;

    const juce::String targetPath;
    std::atomic<bool> finished { false };
    std::atomic<bool> stopRequested { false };
    std::unique_ptr<ScanScope> scope;            // what the walk may judge; outlives the read-ahead
    juce::CriticalSection readAheadLock;
    std::unique_ptr<ReadAhead> readAhead;        // while the walk runs; stopped with the scan
    std::atomic<ScanProgress*> watchedProgress { nullptr };   // whose window's close button cancels

    EngineRegistry& engines;
    ConfigStore& settings;
    ScanFrontEnd& frontEnd;
};
