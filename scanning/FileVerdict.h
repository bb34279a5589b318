// The verdict on one file: definitions first, then the engine plug-ins.
#pragma once

#include "KestrixEngine.h"
#include "scanning/VerdictRead.h"
#include <juce_core/juce_core.h>

class EngineRegistry;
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

// The one deletion of an infected file, for every caller that deletes one. Clears the
// attributes (read-only, hidden, system), then deletes the file; true when it went.
// With a scope, only when the file, opened for the deletion, really lies inside it:
// the check and the deletion go through that one handle. Nothing once the front end
// is closed (the program is ending).
bool deleteInfectedFile (const ScanFrontEnd& frontEnd, const juce::String& path, const ScanScope* scope);
