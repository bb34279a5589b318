// Writes the update server's base, HKLM\Software\Kestrix "uurl" in the 64-bit view,
// as UTF-16 of any length (NSIS's own registry calls cut a value at 1024 characters).
#pragma once

#include <string>

namespace UpdateServerValue
{
    // The value, or false when it is missing or not a string.
    bool read (std::wstring& value);
    bool write (const std::wstring& value);
}
