#include "scanning/FileVerdict.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/VerdictPrompts.h"
#include "platform/FileOps.h"
#include "platform/Sound.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

namespace
{
    void deleteOrReport (const juce::String& path)
    {
        if (! deleteInfectedFile (path))
            VerdictPrompts::showError ("Cannot remove " + path);
    }

    // A file the definitions know. The order of the tests decides what the user sees.
    void handleKnownVirus (EngineRegistry& engines, const juce::String& path, PromptState& state,
                           const FileDigests& digests)
    {
        auto& settings = engines.getSettings();

        if (settings.beep)
            Sound::detectionBeeps();

        if (settings.silent_mode)
        {
            deleteInfectedFile (path);   // silent: a failure is not shown either
            return;
        }

        if (state.deleteAll)
        {
            deleteOrReport (path);
            return;
        }

        if (state.ignoreAll)
            return;

        const auto risk = engines.getDefinitions().getRisk (digests.sha1, digests.md5);
        switch (VerdictPrompts::askVirusFound (path, risk, digests.sha1, digests.md5))
        {
            case VerdictPrompts::deleteAllAnswer:
                state.deleteAll = true;
                deleteOrReport (path);
                break;
            case VerdictPrompts::deleteAnswer:
                deleteOrReport (path);
                break;
            case VerdictPrompts::ignoreAnswer:
                break;
            default:   // "Ignore all", a closed prompt, or none shown
                state.ignoreAll = true;
                break;
        }
    }

    bool askEngines (EngineRegistry& engines, const juce::String& path, PromptState& state)
    {
        if (! engines.getSettings().ext_engines)
            return false;

        // Engines read beep and silent_mode through this; a scan always sets it,
        // but an engine must never be handed a null record.
        if (state.settings == nullptr)
            state.settings = static_cast<const EngineVisibleSettings*> (&engines.getSettings());

        const juce::String pathCopy (path);
        const char* const utf8Path = pathCopy.toRawUTF8();

        for (int i = 0; i < engines.getNumEngines(); ++i)
            if (auto scanFile = engines.getEntryPoint (i))
                if (scanFile (utf8Path, &state))
                    return true;

        return false;
    }
}

bool checkFile (EngineRegistry& engines, const juce::String& path, PromptState& state)
{
    // One open tells whether the file exists, its size, and gives its contents; the
    // file system is asked by path only when the file cannot be opened.
    OwnedContents contents;
    auto file = readForVerdict (path, firstUndigestedFileSize, contents);
    if (! file.has_value())
        return false;   // this store never stops a read
    digestContents (*file);
    return judgeDigestedFile (engines, path, *file, state);
}

bool judgeDigestedFile (EngineRegistry& engines, const juce::String& path, const DigestedFile& file,
                        PromptState& state)
{
    const EngineRegistry::VerdictLock lock;

    switch (file.outcome)
    {
        case DigestedFile::Outcome::missingOrEmpty: return false;
        case DigestedFile::Outcome::tooLarge:       return askEngines (engines, path, state);
        case DigestedFile::Outcome::digested:       break;
    }

    if (! file.isReadable())
        return false;   // unreadable: not for the engines either

    // Only a SHA-1 some definition has can match; the MD5 is taken for it alone.
    auto& definitions = engines.getDefinitions();
    if (definitions.containsName (file.sha1))
    {
        const FileDigests digests { file.sha1, file.md5() };
        if (definitions.containsDefinition (digests.sha1, digests.md5))
        {
            handleKnownVirus (engines, path, state, digests);
            return true;
        }
    }
    return askEngines (engines, path, state);
}

bool deleteInfectedFile (const juce::String& path)
{
    auto& files = FileOps::get();
    files.setNormalAttributes (path);   // result not needed: the deletion decides
    return files.deleteFile (path);
}
