// Clearing the hidden, system and read-only attributes of everything on the
// removable drives, one attribute command per drive.
#pragma once

#include <juce_core/juce_core.h>

class ScanFrontEnd;

class HiddenAttributeRepair
{
public:
    // Starts the command for every removable drive but A, in letter order, and
    // returns at once; says "Oops" through the front end when there is none.
    static void repairHiddenAttributes (ScanFrontEnd& frontEnd);

    // The system's own attrib, by its full path: a bare name would be looked up in
    // the current folder first.
    static juce::String attribProgram();
    // "-s -r -h E:\*.* /s /d" for the root "E:\".
    static juce::String parametersFor (const juce::String& root);
};
