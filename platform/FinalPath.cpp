#include "platform/FinalPath.h"

#include <windows.h>
#include <vector>

juce::String getFinalPathOfHandle (void* handle)
{
    wchar_t small[MAX_PATH + 8];
    auto length = GetFinalPathNameByHandleW (handle, small, (DWORD) juce::numElementsInArray (small),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
        return {};
    if (length < juce::numElementsInArray (small))
        return juce::String (small, (size_t) length);

    // Long paths: the first call said how much room the name needs.
    std::vector<wchar_t> large (length + 1);
    length = GetFinalPathNameByHandleW (handle, large.data(), (DWORD) large.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < large.size() ? juce::String (large.data(), (size_t) length) : juce::String();
}
