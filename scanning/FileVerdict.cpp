#include "scanning/FileVerdict.h"
#include "scanning/EngineRegistry.h"
#include "scanning/ScanFrontEnd.h"
#include "scanning/FileDigest.h"
#include "scanning/ScanScope.h"
#include "platform/FileOps.h"
#include "platform/Sound.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

namespace
{
    void deleteOrReport (ScanFrontEnd& frontEnd, const juce::String& path, const ScanScope* scope)
    {
        if (! deleteInfectedFile (frontEnd, path, scope))
            frontEnd.showError ("Cannot remove " + path);
    }

    // A file the definitions know. The order of the tests decides what the user sees.
    void handleKnownVirus (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                           PromptState& state, const FileDigests& digests, const ScanScope* scope)
    {
        auto& settings = engines.getSettings();

        if (settings.beep)
            Sound::detectionBeeps();

        if (settings.silent_mode)
        {
            deleteInfectedFile (frontEnd, path, scope);   // silent: a failure is not shown either
            return;
        }

        if (state.deleteAll)
        {
            deleteOrReport (frontEnd, path, scope);
            return;
        }

        if (state.ignoreAll)
            return;

        const auto risk = engines.getDefinitions().getRisk (digests.sha1, digests.md5);
        switch (frontEnd.askVirusFound (path, risk, digests.sha1, digests.md5))
        {
            case ScanFrontEnd::VirusAnswer::deleteAll:
                state.deleteAll = true;
                deleteOrReport (frontEnd, path, scope);
                break;
            case ScanFrontEnd::VirusAnswer::deleteFile:
                deleteOrReport (frontEnd, path, scope);
                break;
            case ScanFrontEnd::VirusAnswer::ignore:
                break;
            case ScanFrontEnd::VirusAnswer::ignoreAll:
            case ScanFrontEnd::VirusAnswer::none:   // a closed prompt, or none shown
                state.ignoreAll = true;
                break;
        }
    }

    bool willAskEngines (EngineRegistry& engines)
    {
        return engines.getSettings().ext_engines && engines.getNumEngines() > 0;
    }

    bool askEngines (EngineRegistry& engines, const ScanFrontEnd& frontEnd, const juce::String& path,
                     PromptState& state)
    {
        // An engine deletes what it finds: not once the program is ending.
        if (! willAskEngines (engines) || frontEnd.isClosed())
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

bool checkFile (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                PromptState& state, const ScanScope* scope)
{
    // One open tells whether the file exists, its size, and gives its contents; the
    // file system is asked by path only when the file cannot be opened.
    OwnedContents contents;
    auto file = readForVerdict (path, firstUndigestedFileSize, contents);
    if (! file.has_value())
        return false;   // this store never stops a read
    digestContents (*file);
    return judgeDigestedFile (engines, frontEnd, path, *file, state, scope);
}

bool judgeDigestedFile (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                        DigestedFile& file, PromptState& state, const ScanScope* scope)
{
    const EngineRegistry::VerdictLock lock (&frontEnd);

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
            return willAskEngines (engines) && liesInside() && askEngines (engines, frontEnd, path, state);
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
            handleKnownVirus (engines, frontEnd, path, state, digests, scope);
            return true;
        }
    }
    return willAskEngines (engines) && liesInside() && askEngines (engines, frontEnd, path, state);
}

bool deleteInfectedFile (const ScanFrontEnd& frontEnd, const juce::String& path, const ScanScope* scope)
{
    if (frontEnd.isClosed())
        return false;   // the program is ending: a scan left behind deletes nothing
    auto& files = FileOps::get();
    if (scope == nullptr)
    {
        files.setNormalAttributes (path);   // result not needed: the deletion decides
        return files.deleteFile (path);
    }

    // Checked again here, on the handle that deletes: the file judged inside may have
    // been replaced by a link to a file elsewhere in the meantime.
    auto file = files.openForDeletion (path);
    if (file == nullptr || ! scope->contains (file->getFinalPath()))
        return false;
    file->setNormalAttributes();   // result not needed: the deletion decides
    return file->deleteOnClose();
}
