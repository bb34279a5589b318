#include "scanning/FileVerdict.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/ScanScope.h"
#include "scanning/ScanWrites.h"
#include "scanning/VerdictPrompts.h"
#include "platform/FileOps.h"
#include "platform/Sound.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

namespace
{
    bool deleteWithin (const juce::String& path, const ScanScope* scope)
    {
        return scope != nullptr ? deleteInfectedFile (path, *scope) : deleteInfectedFile (path);
    }

    void deleteOrReport (const juce::String& path, const ScanScope* scope)
    {
        if (! deleteWithin (path, scope))
            VerdictPrompts::showError ("Cannot remove " + path);
    }

    // A file the definitions know. The order of the tests decides what the user sees.
    void handleKnownVirus (EngineRegistry& engines, const juce::String& path, PromptState& state,
                           const FileDigests& digests, const ScanScope* scope)
    {
        auto& settings = engines.getSettings();

        if (settings.beep)
            Sound::detectionBeeps();

        if (settings.silent_mode)
        {
            deleteWithin (path, scope);   // silent: a failure is not shown either
            return;
        }

        if (state.deleteAll)
        {
            deleteOrReport (path, scope);
            return;
        }

        if (state.ignoreAll)
            return;

        const auto risk = engines.getDefinitions().getRisk (digests.sha1, digests.md5);
        switch (VerdictPrompts::askVirusFound (path, risk, digests.sha1, digests.md5))
        {
            case VerdictPrompts::deleteAllAnswer:
                state.deleteAll = true;
                deleteOrReport (path, scope);
                break;
            case VerdictPrompts::deleteAnswer:
                deleteOrReport (path, scope);
                break;
            case VerdictPrompts::ignoreAnswer:
                break;
            default:   // "Ignore all", a closed prompt, or none shown
                state.ignoreAll = true;
                break;
        }
    }

    bool willAskEngines (EngineRegistry& engines)
    {
        return engines.getSettings().ext_engines && engines.getNumEngines() > 0;
    }

    bool askEngines (EngineRegistry& engines, const juce::String& path, PromptState& state)
    {
        // An engine deletes what it finds: not once the program is ending.
        if (! willAskEngines (engines) || ! ScanWrites::allowed())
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

bool checkFile (EngineRegistry& engines, const juce::String& path, PromptState& state,
                const ScanScope* scope)
{
    // One open tells whether the file exists, its size, and gives its contents; the
    // file system is asked by path only when the file cannot be opened.
    OwnedContents contents;
    auto file = readForVerdict (path, firstUndigestedFileSize, contents);
    if (! file.has_value())
        return false;   // this store never stops a read
    digestContents (*file);
    return judgeDigestedFile (engines, path, *file, state, scope);
}

bool judgeDigestedFile (EngineRegistry& engines, const juce::String& path, DigestedFile& file,
                        PromptState& state, const ScanScope* scope)
{
    const EngineRegistry::VerdictLock lock;

    // A link out of the scanned drive or folder reaches what is not this scan's: it is
    // neither reported, nor handed to the engines, nor deleted. Asked of the handle
    // that was read, just before anything would be done with the file.
    auto liesInside = [&]
    {
        const bool inside = scope == nullptr || scope->contains (file.getFinalPath());
        file.close();   // closed before a prompt, a deletion or the engines
        return inside;
    };

    switch (file.outcome)
    {
        case DigestedFile::Outcome::missingOrEmpty:
            return false;
        case DigestedFile::Outcome::tooLarge:
            return willAskEngines (engines) && liesInside() && askEngines (engines, path, state);
        case DigestedFile::Outcome::digested:
            break;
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
            if (! liesInside())
                return false;
            handleKnownVirus (engines, path, state, digests, scope);
            return true;
        }
    }
    return willAskEngines (engines) && liesInside() && askEngines (engines, path, state);
}

bool deleteInfectedFile (const juce::String& path)
{
    if (! ScanWrites::allowed())
        return false;   // the program is ending: a scan left behind deletes nothing
    auto& files = FileOps::get();
    files.setNormalAttributes (path);   // result not needed: the deletion decides
    return files.deleteFile (path);
}

bool deleteInfectedFile (const juce::String& path, const ScanScope& scope)
{
    // Checked again here, on the handle that deletes: the file judged inside may have
    // been replaced by a link to a file elsewhere in the meantime.
    if (! ScanWrites::allowed())
        return false;
    auto file = FileOps::get().openForDeletion (path);
    if (file == nullptr || ! scope.contains (file->getFinalPath()))
        return false;
    file->setNormalAttributes();   // result not needed: the deletion decides
    return file->deleteOnClose();
}
