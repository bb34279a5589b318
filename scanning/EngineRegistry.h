// The loaded scan-engine plug-ins, the two stores the verdicts use, and the
// process-wide verdict lock that lets only one file or autorun.inf be judged at a time.
#pragma once

#include "KestrixEngine.h"
#include "platform/UniqueHandle.h"
#include <juce_core/juce_core.h>
#include <vector>

class ConfigStore;
class DefinitionDatabase;

class EngineRegistry
{
public:
    // Created on the first call; loads every plug-in under <installation>\engines.
    static EngineRegistry* getInstance();
    static void deleteInstance();   // unloads the engines first

    EngineRegistry (ConfigStore& settings, DefinitionDatabase& definitions, const juce::File& enginesFolder);
    ~EngineRegistry();   // unloads what is still loaded

    // Every "*.dll" below the folder, hidden ones included, in the order the walk
    // finds them; libraries without a scanFile export are unloaded again at once.
    void loadEngines (const juce::File& enginesFolder);
    // Frees the libraries in load order. Waits for the verdict lock, so no engine
    // is running while its library goes away; afterwards no engine is offered.
    void unloadEngines();

    int getNumEngines() const;
    KxScanFileFunction getEntryPoint (int index) const;   // null when out of range

    ConfigStore& getSettings() const noexcept { return settings; }
    DefinitionDatabase& getDefinitions() const noexcept { return definitions; }

    // Re-entrant. On the message thread, waiting for it keeps messages flowing, so a
    // scanner that holds it while its prompt waits for the message thread can finish.
    // Once the program is quitting, the message thread waits for it at most
    // quittingWaitMilliseconds: a holder stuck in a system call must not keep the
    // program from ending. The verdict then goes on without it, with the scans' writes
    // closed and no box shown (ScanWrites), so it changes nothing.
    class VerdictLock
    {
    public:
        VerdictLock();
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

    mutable juce::CriticalSection modulesLock;
    std::vector<UniqueModule> modules;   // in load order
    mutable juce::CriticalSection entryPointsLock;
    juce::Array<KxScanFileFunction> entryPoints;

    static EngineRegistry* instance;
    JUCE_DECLARE_NON_COPYABLE (EngineRegistry)
};
