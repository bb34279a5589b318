/*
 * Reads one .ini value into a buffer of the caller's size and converts exactly the units the
 * system reports.
 */
#include "platform/IniFiles.h"
#include "platform/Utf16Text.h"

#include <windows.h>
#include <vector>

juce::String IniFiles::readString (const juce::String& iniPath, const juce::String& section,
                                   const juce::String& key, const juce::String& defaultValue,
                                   int bufferSize)
{
    // At least one unit, so a size of zero or less gives an empty text and size() - 1 below cannot
    // wrap round.
    std::vector<wchar_t> buffer ((size_t) juce::jmax (1, bufferSize), L'\0');
    const DWORD length = GetPrivateProfileStringW (section.toWideCharPointer(), key.toWideCharPointer(),
                                                   defaultValue.toWideCharPointer(), buffer.data(),
                                                   (DWORD) buffer.size(), iniPath.toWideCharPointer());
    static_assert (sizeof (wchar_t) == sizeof (char16_t), "Windows' wide characters are UTF-16 units");
    // The length leaves out the closing null: "abcdef" read with bufferSize 4 gives 3 and "abc".
    return Utf16Text::toString (reinterpret_cast<const char16_t*> (buffer.data()),
                                (size_t) juce::jmin<DWORD> (length, (DWORD) buffer.size() - 1));
}
