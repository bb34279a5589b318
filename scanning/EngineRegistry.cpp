#include "scanning/EngineRegistry.h"
#include "scanning/ScanFrontEnd.h"
#include "platform/Modules.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include <juce_events/juce_events.h>
#include <utility>

EngineRegistry* EngineRegistry::instance = nullptr;

namespace
{
    // Lives for the whole process: a scanner still running at shutdown may be
    // waiting at it, so it must outlive the registry.
    juce::CriticalSection& verdictLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
}

//==============================================================================
EngineRegistry::VerdictLock::VerdictLock (ScanFrontEnd* frontEnd)
{
    auto& lock = verdictLock();

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        lock.enter();
        return;
    }

    // The holder may be a scanner waiting for the message thread to show its
    // prompt, so the message thread keeps dispatching while it waits.
    auto* mm = juce::MessageManager::getInstance();
    bool quitting = false;
    juce::uint32 quittingSince = 0;
    while (! lock.tryEnter())
    {
        if (! mm->runDispatchLoopUntil (5))
        {
            // Quitting: messages no longer run, so no prompt of the holder ever
            // will. Closing the front end releases the holder.
            if (frontEnd != nullptr)
                frontEnd->close();
            const auto now = juce::Time::getMillisecondCounter();
            if (! std::exchange (quitting, true))
                quittingSince = now;
            else if (now - quittingSince >= quittingWaitMilliseconds)
            {
                held = false;   // a holder that does not come back
                return;
            }
            juce::Thread::sleep (1);
        }
    }
}

EngineRegistry::VerdictLock::~VerdictLock()
{
    if (held)
        verdictLock().exit();
}

//==============================================================================
EngineRegistry* EngineRegistry::createInstance (QuarantineStore& quarantineToUse, DetectionHistory& historyToUse)
{
    if (instance == nullptr)
    {
        auto* config = ConfigStore::getInstance();
        instance = new EngineRegistry (*config, *DefinitionDatabase::getInstance(), quarantineToUse, historyToUse,
                                       config->getFolderFile ("engines"));
    }
    return instance;
}

void EngineRegistry::deleteInstance()
{
    if (instance != nullptr)
        instance->unloadEngines();
    delete instance;
    instance = nullptr;
}

EngineRegistry::EngineRegistry (ConfigStore& settingsToUse, DefinitionDatabase& definitionsToUse,
                                QuarantineStore& quarantineToUse, DetectionHistory& historyToUse,
                                const juce::File& enginesFolder)
    : settings (settingsToUse), definitions (definitionsToUse), quarantine (quarantineToUse), history (historyToUse)
{
    verdictLock();   // made before any scanner can ask for it
    loadEngines (enginesFolder);
}

EngineRegistry::~EngineRegistry()
{
    unloadEngines();
}

void EngineRegistry::loadEngines (const juce::File& enginesFolder)
{
    // No installation folder: an empty path would walk the current drive's root.
    if (enginesFolder == juce::File() || ! enginesFolder.isDirectory())
        return;

    auto& loader = Modules::get();

    for (const auto& entry : juce::RangedDirectoryIterator (enginesFolder, true, "*.dll",
                                                            juce::File::findFiles))
    {
        UniqueModule module (loader.load (entry.getFile().getFullPathName()));
        if (! module)
            continue;

        // A library without the entry point goes again when `module` does.
        auto* function = reinterpret_cast<KxScanFileFunction> (loader.findFunction (module.get(), "scanFile"));
        if (function == nullptr)
            continue;

        {
            const juce::ScopedLock sl (modulesLock);
            modules.push_back (std::move (module));
            moduleNames.add (entry.getFile().getFileName());
        }
        {
            const juce::ScopedLock sl (entryPointsLock);
            entryPoints.add (function);
        }
    }
}

void EngineRegistry::unloadEngines()
{
    const VerdictLock noVerdictRunning;

    {
        const juce::ScopedLock sl (entryPointsLock);
        entryPoints.clear();
    }

    std::vector<UniqueModule> loaded;
    {
        const juce::ScopedLock sl (modulesLock);
        loaded.swap (modules);
        moduleNames.clear();
    }

    for (auto& module : loaded)   // in load order
        module.reset();
}

int EngineRegistry::getNumEngines() const
{
    const juce::ScopedLock sl (modulesLock);
    return (int) modules.size();
}

KxScanFileFunction EngineRegistry::getEntryPoint (int index) const
{
    const juce::ScopedLock sl (entryPointsLock);
    return entryPoints[index];   // null when out of range
}

juce::String EngineRegistry::getEngineName (int index) const
{
    const juce::ScopedLock sl (modulesLock);
    return moduleNames[index];   // empty when out of range
}
