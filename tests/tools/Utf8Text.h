// UTF-8 from a wide Windows string, for tools that print what Windows reports.
#pragma once

#include <windows.h>
#include <string>

inline std::string narrow (const wchar_t* text)
{
    const int size = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result (static_cast<size_t> (size > 0 ? size - 1 : 0), '\0');
    if (size > 1)
        WideCharToMultiByte (CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    return result;
}
