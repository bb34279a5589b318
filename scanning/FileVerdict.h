// The verdict on one file: definitions first, then the engine plug-ins.
#pragma once

#include "KestrixEngine.h"
#include "quarantine/DetectionEvent.h"
#include "scanning/VerdictRead.h"
#include <juce_core/juce_core.h>

class EngineRegistry;
class QuarantineStore;
class ScanFrontEnd;
class ScanScope;

// Files this size or larger are not digested; only the engines can judge them.
constexpr juce::int64 firstUndigestedFileSize = 3000000;

// True when the file was found infected, by a definition or an engine, whatever the
// user then chose. Reads and digests the file, then judges it (judgeDigestedFile).
// With a scope (a drive or folder scan), a file whose final location lies outside it
// (reached through a link) is not judged at all and nothing outside is deleted; without
// one (the single-file scan), exactly the given file is judged.
// The prompts and the error box go to the front end.
bool checkFile (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                PromptState& state, const ScanScope* scope = nullptr);

// The judgement of a file taken in by readForVerdict and digestContents, by what was
// read even when the file has changed since. Holds the verdict lock throughout,
// prompts and engine calls included. With a scope, where the file lies is asked of
// the handle it was read through (file.getFinalPath), and only once the file would be
// acted on; the file is closed before anything is done with it.
bool judgeDigestedFile (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                        DigestedFile& file, PromptState& state, const ScanScope* scope = nullptr);

// Why a file is deleted, kept with its copy in the quarantine and in the history.
// sha1 and md5 (from DetectionFacts) are of what the verdict read.
struct DeletionReason : DetectionFacts
{
    DetectionEvent::How how = DetectionEvent::How::none;
};

struct DeletionResult
{
    enum class Outcome
    {
        deleted,          // stored in the quarantine, then removed
        notQuarantined,   // no copy could be kept, so the file is where it was
        notRemoved        // not removed (and no copy kept of it)
    };

    Outcome outcome = Outcome::notRemoved;
    juce::String quarantineId;   // the stored copy, for deleted
    juce::String sha1, md5;      // of the stored copy, for deleted

    DetectionEvent::Action action() const noexcept;
};

// The one deletion of an infected file, for every caller that deletes one. Opens the
// file once, for reading and deletion; with a scope, goes on only when the file really
// lies inside it (asked of that handle). Stores the file's bytes, size, times and
// attributes, read through the same handle, in the quarantine; only once the copy is
// stored whole it clears the attributes (read-only, hidden, system) and deletes the
// file through the handle. A copy whose deletion then fails is removed again. A file
// that does not open (missing, a folder, held elsewhere) or lies outside is
// notRemoved; one that opens but whose copy cannot be stored (the quarantine cannot
// take it, the file no longer reads, or its SHA-1 is no longer reason.sha1) is
// notQuarantined and stays. Nothing once the front end is closed (the program is ending).
DeletionResult deleteInfectedFile (QuarantineStore& quarantine, const ScanFrontEnd& frontEnd, const juce::String& path,
                                   const ScanScope* scope, const DeletionReason& reason);

// What every prompt answer, "Delete all" and silent mode do with a file to delete:
// deleteInfectedFile (with how set in the reason), then the event in the history
// (deleted, notQuarantined or notRemoved; the digests of the stored copy when the
// reason has none), then, unless silent, reportFailedDeletion.
DeletionResult deleteAndRecord (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& path,
                                const ScanScope* scope, DeletionReason reason, DetectionEvent::How how);

// The "Error" box for a deletion that did not happen, as a prompt answer or "Delete
// all" shows it (silent mode shows none): "Cannot remove <path>", or for a file no
// copy could be kept of "Cannot quarantine <path>\nNo copy of it could be kept, so it
// was not deleted." Nothing for a file deleted.
void reportFailedDeletion (ScanFrontEnd& frontEnd, const DeletionResult& result, const juce::String& path);

// Records an event in the registry's history, not once the front end is closed. The
// drive is the scope's root with a backslash ("E:\"), empty without a scope.
void recordDetection (EngineRegistry& engines, const ScanFrontEnd& frontEnd, DetectionEvent event,
                      const ScanScope* scope);
