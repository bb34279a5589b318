/*
 * Turns an open handle into the path of what it reached. getFinalPathOfHandle first takes the
 * object name through dosNameFromObjectName, which answers with a drive path or nothing; nothing
 * sends it on to GetFinalPathNameByHandleW. Either way a stack buffer is tried first and the heap
 * is used for longer names.
 */
#include "platform/FinalPath.h"
#include "platform/WideText.h"

#include <windows.h>
#include <winternl.h>
#include <vector>

namespace
{
    using QueryObject = NTSTATUS (NTAPI*) (HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    constexpr auto objectNameInformation = (OBJECT_INFORMATION_CLASS) 1;

    // Wine names an open file "\??\E:\dir\file" here, in a quarter of the time its
    // GetFinalPathNameByHandleW takes, and also beyond MAX_PATH, where that one fails
    // (ERROR_MORE_DATA whatever the buffer). Windows answers "\Device\HarddiskVolume1\...",
    // which is left to GetFinalPathNameByHandleW.
    juce::String dosNameFromObjectName (HANDLE handle)
    {
        static const auto query = reinterpret_cast<QueryObject> (reinterpret_cast<void*> (
            GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "NtQueryObject")));
        if (query == nullptr)
            return {};

        alignas (8) unsigned char small[2048];
        std::vector<unsigned char> large;
        void* buffer = small;
        ULONG needed = 0;
        auto status = query (handle, objectNameInformation, small, sizeof (small), &needed);
        // A negative status is a failure. It is worth a second call when the system asked for more
        // than 2048 bytes and less than 1 MiB; otherwise the status stays negative and the caller
        // falls back.
        if (status < 0 && needed > sizeof (small) && needed < 1024 * 1024)
        {
            large.resize (needed);
            buffer = large.data();
            status = query (handle, objectNameInformation, buffer, needed, &needed);
        }
        if (status < 0)
            return {};

        const auto& name = *static_cast<const UNICODE_STRING*> (buffer);
        const auto text = stringFromUtf16Units (name.Buffer, (size_t) (name.Length / sizeof (wchar_t)));
        const bool dosDrive = text.startsWith ("\\??\\") && text.length() >= 7
                           && juce::CharacterFunctions::isLetter (text[4]) && text[5] == ':' && text[6] == '\\';
        return dosDrive ? "\\\\?\\" + text.substring (4) : juce::String();
    }
}

juce::String getFinalPathOfHandle (void* handle)
{
    if (auto wineName = dosNameFromObjectName (handle); wineName.isNotEmpty())
        return wineName;

    wchar_t small[MAX_PATH + 8];
    auto length = GetFinalPathNameByHandleW (handle, small, (DWORD) juce::numElementsInArray (small),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0)
        return {};
    // On success the length leaves out the closing null, so it is below the buffer size; a length
    // of 268 or more is the room needed.
    if (length < juce::numElementsInArray (small))
        return stringFromUtf16Units (small, (size_t) length);

    // Long paths: the first call said how much room the name needs.
    std::vector<wchar_t> large (length + 1);
    length = GetFinalPathNameByHandleW (handle, large.data(), (DWORD) large.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    return length > 0 && length < large.size() ? stringFromUtf16Units (large.data(), (size_t) length) : juce::String();
}
