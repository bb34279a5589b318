// The base of the folder and drive scanner threads: the walk over a target's files,
// the window the walk reports to, and the wind-down every scan goes through.
#pragma once

#include "KestrixEngine.h"
#include <juce_core/juce_core.h>
#include <atomic>

class ConfigStore;
class EngineRegistry;
class ReadAhead;
class ScanWindow;
class ScanWindowManager;

class LongTimeScanObject : public juce::Thread
{
public:
    ~LongTimeScanObject() override;

    const juce::String& getTargetPath() const noexcept { return targetPath; }
    bool isFinished() const noexcept { return finished; }

    // At shutdown: the walk stops before its next file and the closing pause is cut short.
    void requestStop();

protected:
    LongTimeScanObject (const juce::String& target);

    // Walks every file below targetPath (recursively, hidden and system files too, each
    // folder once however many links lead to it), judging each in walk order while a
    // reader thread reads the next ones; then "Finishing..." and the pause.
    void walkAndFinish (ScanWindow* window, PromptState& state);
    bool shouldStop (const ScanWindow* window) const;
    PromptState makePromptState() const;

    const juce::String targetPath;
    std::atomic<bool> finished { false };
    std::atomic<bool> stopRequested { false };
    juce::CriticalSection readAheadLock;
    ReadAhead* readAhead = nullptr;   // while the walk runs; stopped with the scan

    EngineRegistry& engines;
    ConfigStore& settings;
    ScanWindowManager& windows;
};
