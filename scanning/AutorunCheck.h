// Inspection of a drive's autorun.inf: the programs it launches may be declared
// viruses, and the file itself may be deleted.
#pragma once

#include <juce_core/juce_core.h>

class EngineRegistry;

// An autorun.inf larger than this (16 MiB; those Windows writes hold a few lines) is
// not read for its entries: the system's reader takes in the whole file, for a minute
// and more at 1 GiB, and from 2 GiB on it never returns. Such a file is still offered
// for deletion (deleted in silent mode) like any other.
constexpr juce::int64 largestAutorunFileRead = 16 * 1024 * 1024;

// driveRoot ends with a backslash ("E:\"); names are appended to it directly.
// Holds the verdict lock throughout, prompts included. Only what really lies inside
// the drive (or the folder given as one) is examined, made a definition or deleted.
void inspectAutorun (EngineRegistry& engines, const juce::String& driveRoot);
