/*
 * Joins root and value unchanged: "E:\" plus "setup.exe" gives "E:\setup.exe".
 */
#include "scanning/AutorunValue.h"

juce::String AutorunValue::candidatePath (const juce::String& driveRoot, const juce::String& value)
{
    return driveRoot + value;
}
