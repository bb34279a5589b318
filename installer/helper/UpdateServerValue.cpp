/*
 * Reads and writes a single machine-wide registry string. Both functions ask for the 64-bit view,
 * so a 32-bit process reaches the same key as a 64-bit one.
 */
#include "installer/helper/UpdateServerValue.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <vector>

namespace
{
    const wchar_t* const keyPath = L"Software\\Kestrix";
    const wchar_t* const valueName = L"uurl";
}

bool UpdateServerValue::read (std::wstring& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    const UniqueRegistryKey owned (key);

    DWORD type = 0, size = 0;
    // This first call passes no buffer and learns only the type and the size in bytes.
    if (RegQueryValueExW (key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
        return false;
    // A registry string may be stored without its closing zero; the extra element supplies one, so
    // 10 bytes get 6 elements.
    std::vector<wchar_t> text (size / sizeof (wchar_t) + 1, 0);
    size = (DWORD) (text.size() * sizeof (wchar_t));
    if (RegQueryValueExW (key, valueName, nullptr, &type, reinterpret_cast<BYTE*> (text.data()), &size) != ERROR_SUCCESS)
        return false;
    // Assigned only here, so value is unchanged when false is returned.
    value.assign (text.data());   // up to the first zero
    return true;
}

bool UpdateServerValue::write (const std::wstring& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const UniqueRegistryKey owned (key);
    // The size is in bytes and counts the closing zero: 5 characters make 12.
    return RegSetValueExW (key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*> (value.c_str()),
                           (DWORD) ((value.size() + 1) * sizeof (wchar_t))) == ERROR_SUCCESS;
}
