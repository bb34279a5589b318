// The verdict on one file: definitions first, then the engine plug-ins.
#pragma once

#include "KestrixEngine.h"
#include "scanning/VerdictRead.h"
#include <juce_core/juce_core.h>

class EngineRegistry;

// Files this size or larger are not digested; only the engines can judge them.
constexpr juce::int64 firstUndigestedFileSize = 3000000;

// True when the file was found infected, by a definition or an engine, whatever the
// user then chose. Reads and digests the file, then judges it.
bool checkFile (EngineRegistry& engines, const juce::String& path, PromptState& state);

// The judgement of a file taken in by readForVerdict and digestContents, by what was
// read even when the file has changed since. Holds the verdict lock throughout,
// prompts and engine calls included.
bool judgeDigestedFile (EngineRegistry& engines, const juce::String& path, const DigestedFile& file,
                        PromptState& state);

// Clears the attributes (read-only, hidden, system), then deletes the file. True when
// the deletion succeeded.
bool deleteInfectedFile (const juce::String& path);
