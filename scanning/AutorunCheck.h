// Inspection of a drive's autorun.inf: the programs it launches may be declared
// viruses, and the file itself may be deleted.
#pragma once

#include <juce_core/juce_core.h>

class EngineRegistry;
class ScanFrontEnd;

// driveRoot ends with a backslash ("E:\"); names are appended to it directly.
// Holds the verdict lock throughout, prompts included; the questions and the error
// box go to the front end. Only what really lies inside
// the drive (or the folder given as one) is examined, made a definition or deleted.
void inspectAutorun (EngineRegistry& engines, ScanFrontEnd& frontEnd, const juce::String& driveRoot);
