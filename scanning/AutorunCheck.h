// Inspection of a drive's autorun.inf: the programs it launches may be declared
// viruses, and the file itself may be deleted.
#pragma once

#include <juce_core/juce_core.h>

class EngineRegistry;

// driveRoot ends with a backslash ("E:\"); names are appended to it directly.
// Holds the verdict lock throughout, prompts included. Only what really lies inside
// the drive (or the folder given as one) is examined, made a definition or deleted.
void inspectAutorun (EngineRegistry& engines, const juce::String& driveRoot);
