// Reading values from .ini-style files such as autorun.inf.
#pragma once

#include <juce_core/juce_core.h>

class IniFiles
{
public:
    // GetPrivateProfileStringW into a buffer of bufferSize characters, so values of
    // bufferSize characters or more come back cut. defaultValue when the key is absent.
    static juce::String readString (const juce::String& iniPath, const juce::String& section,
                                    const juce::String& key, const juce::String& defaultValue,
                                    int bufferSize);
};
