/*
 * Builds the two messages for a failed save, each naming its target through where(), which gives a
 * fixed phrase for a default-constructed File because its empty path would show as a blank line.
 */
#include "settings/SaveFailureText.h"

namespace
{
    juce::String where (const juce::File& file)
    {
        return file == juce::File() ? juce::String ("(no installation folder is registered)") : file.getFullPathName();
    }
}

juce::String SaveFailureText::definitions (const juce::File& file)
{
    return "The definitions could not be saved to\n" + where (file)
         + "\n\nThe definitions saved before are kept; the new ones are used only until Kestrix ends.";
}

juce::String SaveFailureText::settings (const juce::File& file)
{
    return "The settings could not be saved to\n" + where (file)
         + "\n\nThe changes are used only until Kestrix ends.";
}
