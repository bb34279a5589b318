// The loaded scan-engine plug-ins, the stores the verdicts use (settings, definitions,
// the quarantine and the detection history), and the process-wide verdict lock that
// lets only one file or autorun.inf be judged at a time.
#pragma once

#include "KestrixEngine.h"
#include "platform/UniqueHandle.h"
#include <juce_core/juce_core.h>
#include <vector>

class ConfigStore;
class DefinitionDatabase;
class DetectionHistory;
class QuarantineStore;
class ScanFrontEnd;

class EngineRegistry
{
public:
    // Made once by the application, with the quarantine and the history it owns (made
    // before the registry, deleted after it); loads every plug-in under
    // <installation>\engines. getInstance is null before and after.
    static EngineRegistry* createInstance (QuarantineStore& quarantine, DetectionHistory& history);
    static EngineRegistry* getInstance() noexcept { return instance; }
    static void deleteInstance();   // unloads the engines first

    EngineRegistry (ConfigStore& settings, DefinitionDatabase& definitions, QuarantineStore& quarantine,
                    DetectionHistory& history, const juce::File& enginesFolder);
    ~EngineRegistry();   // unloads what is still loaded

    // Every "*.dll" below the folder, hidden ones included, in the order the walk
    // finds them; libraries without a scanFile export are unloaded again at once.
    void loadEngines (const juce::File& enginesFolder);
    // Frees the libraries in load order. Waits for the verdict lock, so no engine
    // is running while its library goes away; afterwards no engine is offered.
    void unloadEngines();

    int getNumEngines() const;
    KxScanFileFunction getEntryPoint (int index) const;   // null when out of range
    // The library's file name ("GRAVLOK32 Engine.dll"); empty when out of range.
    juce::String getEngineName (int index) const;

    ConfigStore& getSettings() const noexcept { return settings; }
    DefinitionDatabase& getDefinitions() const noexcept { return definitions; }
    // Where every deletion stores its copy first, and where every detection is recorded.
    QuarantineStore& getQuarantine() const noexcept { return quarantine; }
    DetectionHistory& getHistory() const noexcept { return history; }

    // Re-entrant. On the message thread, waiting for it keeps messages flowing, so a
    // scanner that holds it while its prompt waits for the message thread can finish.
    // Should the message loop end meanwhile, the front end is closed, which releases
    // a holder waiting on it; and the message thread waits at most
    // quittingWaitMilliseconds more: a holder stuck in a system call must not keep the
    // program from ending. The verdict then goes on without it, with the scans' writes
    // closed and no box shown (the front end closed), so it changes nothing.
    class VerdictLock
    {
    public:
        explicit VerdictLock (ScanFrontEnd* frontEnd = nullptr);
        ~VerdictLock();
        VerdictLock (const VerdictLock&) = delete;
        VerdictLock& operator= (const VerdictLock&) = delete;

        static constexpr juce::uint32 quittingWaitMilliseconds = 1500;

    private:
        bool held = true;
    };

private:
    ConfigStore& settings;
    DefinitionDatabase& definitions;
    QuarantineStore& quarantine;
    DetectionHistory& history;

    mutable juce::CriticalSection modulesLock;
    std::vector<UniqueModule> modules;   // in load order
    juce::StringArray moduleNames;       // their file names, under modulesLock
    mutable juce::CriticalSection entryPointsLock;
    juce::Array<KxScanFileFunction> entryPoints;

    static EngineRegistry* instance;
    JUCE_DECLARE_NON_COPYABLE (EngineRegistry)
};
