#include "scanning/AutorunCheck.h"
#include "scanning/AutorunValue.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/ScanFrontEnd.h"
#include "scanning/ScanScope.h"
#include "scanning/VerdictRead.h"
#include "platform/FileOps.h"
#include "platform/IniFiles.h"
#include "platform/Sound.h"
#include "quarantine/DetectionEvent.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

namespace
{
    struct AutorunEntry
    {
        const char* key;
        const char* nameInPrompt;
    };

    const AutorunEntry autorunEntries[] = {
        { "open",                  "open key" },
        { "shell\\open\\Command",    "shell menu open key" },
        { "shell\\explore\\Command", "shell menu explore key" },
    };

    constexpr int valueBufferSize = 260;

    juce::String programMessage (const juce::String& driveRoot, const juce::String& value,
                                 const AutorunEntry& entry)
    {
        return "Kestrix has detected following autorun program on your " + driveRoot + " drive!\n\n"
             + driveRoot + value
             + "\n\nIt linked with " + entry.nameInPrompt
             + " of autorun.inf file. It is recomended to treat above file as a virus. Do you want to treat it as virus?";
    }

    enum class Candidate { skip, unreadable, examined };

    // What the value names, judged on where the system says it really lies: a value
    // that climbs out of the drive ("..\..\Windows\explorer.exe"), or leads out through
    // a link, must not make a program elsewhere a definition, which later scans would
    // then delete. Such a value is passed over like one that names no file.
    Candidate examine (const juce::String& candidatePath, const ScanScope& scope, FileDigests& digests)
    {
        // A file that would not open for reading is described by path instead: one of
        // a usable size held against reading is unreadable, anything else names no
        // usable file.
        OwnedContents contents;
        auto file = readForVerdict (candidatePath, firstUndigestedFileSize, contents);
        if (! file.has_value() || file->outcome != DigestedFile::Outcome::digested)
            return Candidate::skip;   // missing, a folder, empty, or too large
        if (! scope.contains (file->getFinalPath()))
            return Candidate::skip;   // outside
        file->close();

        digestContents (*file);
        if (! file->isReadable())
            return Candidate::unreadable;
        digests = { file->sha1, file->md5() };
        return Candidate::examined;
    }

    // What the history keeps of a program an autorun value names: the value itself,
    // with the file and drive it was read from, is the definition's origin.
    DetectionEvent autorunProgramEvent (const juce::String& autorunPath, const AutorunEntry& entry,
                                        const juce::String& value, const juce::String& candidatePath,
                                        const FileDigests& digests, DetectionEvent::Action action,
                                        DetectionEvent::How how)
    {
        DetectionEvent event;
        event.action = action;
        event.how = how;
        event.path = candidatePath;
        event.risk = "virus";
        event.sha1 = digests.sha1;
        event.md5 = digests.md5;
        event.matchedBy = "autorun value";
        event.origin = autorunPath + " " + entry.key + "=" + value;
        return event;
    }

    // The drive's own autorun.inf: a file, really inside the drive (not a link to
    // a file elsewhere, which is neither read nor offered for deletion).
    bool isOwnAutorunFile (const PathFacts& facts, const ScanScope& scope)
    {
        return facts.exists && ! facts.isFolder && scope.contains (facts.finalPath);
    }
}

void inspectAutorun (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& driveRoot)
{
    const EngineRegistry::VerdictLock lock (&frontEnd);

    auto& settings = engines.getSettings();
    auto& definitions = engines.getDefinitions();
    const auto autorunPath = driveRoot + "autorun.inf";
    const ScanScope scope (driveRoot);

    const auto autorunFile = FileOps::get().describe (autorunPath);
    if (! isOwnAutorunFile (autorunFile, scope))
        return;

    // The system's reader takes in the whole file, and from 2 GiB on never comes back.
    const int entriesToRead = autorunFile.size <= largestAutorunFileRead ? juce::numElementsInArray (autorunEntries) : 0;
    for (int i = 0; i < entriesToRead; ++i)
    {
        const auto& entry = autorunEntries[i];
        const auto value = IniFiles::readString (autorunPath, "autorun", entry.key, "null", valueBufferSize);
        FileDigests digests;
        const auto candidatePath = AutorunValue::candidatePath (driveRoot, value);
        const auto candidate = examine (candidatePath, scope, digests);
        if (candidate == Candidate::skip)
            continue;
        if (candidate == Candidate::unreadable)
            return;   // an unreadable program ends the inspection, autorun.inf untouched

        if (definitions.containsDefinition (digests.sha1, digests.md5))
            continue;

        if (settings.beep)
            Sound::detectionBeeps();

        const bool treatAsVirus = settings.silent_mode
                                  || frontEnd.askYesNo ("Autorun File Found!", programMessage (driveRoot, value, entry));
        const auto how = settings.silent_mode ? DetectionEvent::How::silent : DetectionEvent::How::prompt;
        if (frontEnd.isClosed())
            continue;   // not once the program is ending
        if (! treatAsVirus)
            recordDetection (engines, frontEnd, autorunProgramEvent (autorunPath, entry, value, candidatePath, digests,
                                                                     DetectionEvent::Action::ignored, how), &scope);
        else if (definitions.addDefinition (digests.sha1, digests.md5, "virus", true))
            recordDetection (engines, frontEnd, autorunProgramEvent (autorunPath, entry, value, candidatePath, digests,
                                                                     DetectionEvent::Action::definitionAdded, how), &scope);
    }

    DeletionReason reason;
    reason.risk = reason.matchedBy = "autorun.inf";

    if (settings.silent_mode)
    {
        deleteAndRecord (engines, frontEnd, autorunPath, &scope, reason, DetectionEvent::How::silent);   // no box
        return;
    }

    if (frontEnd.askYesNo ("Autorun.inf File Found!",
                                  "Kestrix has detected autorun.inf file on your " + driveRoot
                                      + " drive!\n It is recomended to delete that file. Do you want to delete it?"))
        deleteAndRecord (engines, frontEnd, autorunPath, &scope, reason, DetectionEvent::How::prompt);
    else
    {
        DetectionEvent kept;
        kept.action = DetectionEvent::Action::ignored;
        kept.how = DetectionEvent::How::prompt;
        kept.path = autorunPath;
        kept.risk = kept.matchedBy = reason.matchedBy;
        recordDetection (engines, frontEnd, kept, &scope);
    }
}
