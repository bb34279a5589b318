#include "scanning/FileVerdict.h"
#include "scanning/EngineRegistry.h"
#include "scanning/ScanFrontEnd.h"
#include "scanning/FileDigest.h"
#include "scanning/ScanScope.h"
#include "platform/FileOps.h"
#include "platform/Sound.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

namespace
{
    using Action = DetectionEvent::Action;
    using How = DetectionEvent::How;

    DetectionEvent eventFor (const juce::String& path, const DeletionReason& reason, Action action, How how)
    {
        DetectionEvent event;
        event.action = action;
        event.how = how;
        event.path = path;
        event.facts() = reason.facts();
        return event;
    }

    // A file the definitions know. The order of the tests decides what the user sees.
    void handleKnownVirus (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                           PromptState& state, const FileDigests& digests, const ScanScope* scope)
    {
        auto& settings = engines.getSettings();
        auto& definitions = engines.getDefinitions();

        if (settings.beep)
            Sound::detectionBeeps();

        DeletionReason reason;
        reason.risk = definitions.getRisk (digests.sha1, digests.md5);
        reason.sha1 = digests.sha1;
        reason.md5 = digests.md5;
        const bool custom = definitions.isCustom (digests.sha1, digests.md5);
        reason.matchedBy = custom ? "custom definition" : "definition";
        if (custom)
            reason.origin = engines.getHistory().originOf (digests.sha1, digests.md5);

        if (settings.silent_mode)
        {
            deleteAndRecord (engines, frontEnd, path, scope, reason, How::silent);
            return;
        }

        if (state.deleteAll)
        {
            deleteAndRecord (engines, frontEnd, path, scope, reason, How::deleteAll);
            return;
        }

        if (state.ignoreAll)
        {
            recordDetection (engines, frontEnd, eventFor (path, reason, Action::ignoredByIgnoreAll, How::none), scope);
            return;
        }

        switch (frontEnd.askVirusFound (path, reason.risk, digests.sha1, digests.md5))
        {
            case ScanFrontEnd::VirusAnswer::deleteAll:
                state.deleteAll = true;
                deleteAndRecord (engines, frontEnd, path, scope, reason, How::prompt);
                break;
            case ScanFrontEnd::VirusAnswer::deleteFile:
                deleteAndRecord (engines, frontEnd, path, scope, reason, How::prompt);
                break;
            case ScanFrontEnd::VirusAnswer::ignore:
                recordDetection (engines, frontEnd, eventFor (path, reason, Action::ignored, How::prompt), scope);
                break;
            case ScanFrontEnd::VirusAnswer::ignoreAll:
            case ScanFrontEnd::VirusAnswer::none:   // a closed prompt, or none shown
                state.ignoreAll = true;
                recordDetection (engines, frontEnd, eventFor (path, reason, Action::ignoredByIgnoreAll, How::prompt), scope);
                break;
        }
    }

    bool willAskEngines (EngineRegistry& engines)
    {
        return engines.getSettings().ext_engines && engines.getNumEngines() > 0;
    }

    // The index of the engine that claimed the file, or -1.
    int askEngines (EngineRegistry& engines, const ScanFrontEnd& frontEnd, const juce::String& path,
                    PromptState& state)
    {
        // An engine deletes what it finds: not once the program is ending.
        if (! willAskEngines (engines) || frontEnd.isClosed())
            return -1;

        // Engines read beep and silent_mode through this; a scan always sets it,
        // but an engine must never be handed a null record.
        if (state.settings == nullptr)
            state.settings = static_cast<const EngineVisibleSettings*> (&engines.getSettings());

        const juce::String pathCopy (path);
        const char* const utf8Path = pathCopy.toRawUTF8();

        for (int i = 0; i < engines.getNumEngines(); ++i)
            if (auto scanFile = engines.getEntryPoint (i))
                if (scanFile (utf8Path, &state))
                    return i;

        return -1;
    }

    // The engines judge it; what the one that claims it did with it, the host cannot
    // know (the plug-ins delete through their own code), so that is what is recorded.
    bool askEnginesAndRecord (EngineRegistry& engines, const ScanFrontEnd& frontEnd, const juce::String& path,
                              PromptState& state, const DigestedFile& file, const ScanScope* scope)
    {
        const auto claimedBy = askEngines (engines, frontEnd, path, state);
        if (claimedBy < 0)
            return false;
        DeletionReason reason;
        reason.risk = reason.matchedBy = engines.getEngineName (claimedBy);
        if (file.isReadable())
        {
            reason.sha1 = file.sha1;
            reason.md5 = file.md5();
        }
        recordDetection (engines, frontEnd, eventFor (path, reason, Action::foundByEngine, How::none), scope);
        return true;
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
            return willAskEngines (engines) && liesInside() && askEnginesAndRecord (engines, frontEnd, path, state, file, scope);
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
    return willAskEngines (engines) && liesInside() && askEnginesAndRecord (engines, frontEnd, path, state, file, scope);
}

namespace
{
    // The file's bytes through the handle that then deletes it.
    class DeletionHandleStream : public juce::InputStream
    {
    public:
        DeletionHandleStream (FileForDeletion& f, juce::int64 size) : file (f), length (size) {}

        juce::int64 getTotalLength() override { return length; }
        bool isExhausted() override { return atEnd; }
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        int read (void* buffer, int bytes) override
        {
            const auto got = file.read (buffer, (size_t) juce::jmax (0, bytes));
            if (got < 0)
                return -1;
            atEnd = got == 0;
            position += got;
            return (int) got;
        }

    private:
        FileForDeletion& file;
        const juce::int64 length;
        juce::int64 position = 0;
        bool atEnd = false;
    };
}

DetectionEvent::Action DeletionResult::action() const noexcept
{
    switch (outcome)
    {
        case Outcome::deleted:        return DetectionEvent::Action::deleted;
        case Outcome::notQuarantined: return DetectionEvent::Action::notQuarantined;
        case Outcome::notRemoved:     return DetectionEvent::Action::notRemoved;
    }
    return DetectionEvent::Action::notRemoved;
}

DeletionResult deleteInfectedFile (QuarantineStore& quarantine, const ScanFrontEnd& frontEnd, const juce::String& path,
                                   const ScanScope* scope, const DeletionReason& reason)
{
    using Outcome = DeletionResult::Outcome;
    DeletionResult result;
    if (frontEnd.isClosed())
        return result;   // the program is ending: a scan left behind deletes nothing

    // Checked here, on the handle that reads and deletes: the file judged inside may
    // have been replaced by a link to a file elsewhere in the meantime.
    auto file = FileOps::get().openForDeletion (path);
    if (file == nullptr || (scope != nullptr && ! scope->contains (file->getFinalPath())))
        return result;

    FileBasics basics;
    result.outcome = Outcome::notQuarantined;
    if (! file->getBasics (basics))
        return result;

    QuarantineItem item;
    item.originalPath = path;
    item.size = basics.size;
    item.created = basics.created;
    item.accessed = basics.accessed;
    item.modified = basics.modified;
    item.attributes = basics.attributes;
    item.facts() = reason.facts();
    item.how = reason.how;
    DeletionHandleStream contents (*file, basics.size);
    const auto id = quarantine.store (item, contents);
    if (id.isEmpty())
        return result;

    file->setNormalAttributes();   // result not needed: the deletion decides
    if (! file->deleteOnClose())
    {
        quarantine.remove (id);   // the file is still there: no copy of it is kept
        result.outcome = Outcome::notRemoved;
        return result;
    }

    result.outcome = Outcome::deleted;
    result.quarantineId = id;
    QuarantineItem stored;
    if (quarantine.find (id, stored))
    {
        result.sha1 = stored.sha1;
        result.md5 = stored.md5;
    }
    return result;
}

DeletionResult deleteAndRecord (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                                const ScanScope* scope, DeletionReason reason, DetectionEvent::How how)
{
    reason.how = how;
    const auto result = deleteInfectedFile (engines.getQuarantine(), frontEnd, path, scope, reason);
    auto event = eventFor (path, reason, result.action(), how);
    event.quarantineId = result.quarantineId;
    if (event.sha1.isEmpty())
    {
        event.sha1 = result.sha1;
        event.md5 = result.md5;
    }
    recordDetection (engines, frontEnd, event, scope);
    if (how != How::silent)   // silent: a failure is not shown either
        reportFailedDeletion (frontEnd, result, path);
    return result;
}

void reportFailedDeletion (ScanFrontEnd& frontEnd, const DeletionResult& result, const juce::String& path)
{
    switch (result.outcome)
    {
        case DeletionResult::Outcome::deleted:
            return;
        case DeletionResult::Outcome::notRemoved:
            frontEnd.showError ("Cannot remove " + path);
            return;
        case DeletionResult::Outcome::notQuarantined:
            frontEnd.showError ("Cannot quarantine " + path + "\nNo copy of it could be kept, so it was not deleted.");
            return;
    }
}

void recordDetection (EngineRegistry& engines, const ScanFrontEnd& frontEnd, DetectionEvent event, const ScanScope* scope)
{
    if (frontEnd.isClosed())
        return;   // the program is ending: a scan left behind writes nothing
    if (scope != nullptr && scope->getRoot().isNotEmpty())
        event.drive = scope->getRoot() + "\\";
    engines.getHistory().record (event);
}
