/*
 * Passes string values straight to JUCE's registry functions, and reads and writes 32-bit values
 * through a Win32 key that the Key constructor opens and keeps in handle. readDword and writeDword
 * both depend on that open having worked and report failure when it has not.
 */
#include "settings/RegistryAccess.h"

#include <windows.h>

juce::String RegistryAccess::readString (const juce::String& fullPath, const juce::String& defaultValue)
{
    return juce::WindowsRegistry::getValue (fullPath, defaultValue);
}

void RegistryAccess::writeString (const juce::String& fullPath, const juce::String& value)
{
    juce::WindowsRegistry::setValue (fullPath, value);
}

void RegistryAccess::deleteValue (const juce::String& fullPath)
{
    juce::WindowsRegistry::deleteValue (fullPath);
}

RegistryAccess::Key::Key (Hive hive, const juce::String& keyPath, const juce::String& className, Access access)
{
    HKEY root = hive == Hive::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Keys are opened in the 64-bit registry view even from a 32-bit process. Each access mode
    // asks for one right, so a key opened for query cannot write and one opened for write cannot
    // read.
    const REGSAM sam = (access == Access::query ? KEY_QUERY_VALUE : KEY_SET_VALUE) | KEY_WOW64_64KEY;
    HKEY key = nullptr;
    if (RegCreateKeyExW (root, keyPath.toWideCharPointer(), 0,
                         const_cast<LPWSTR> (className.toWideCharPointer()),
                         REG_OPTION_NON_VOLATILE, sam, nullptr, &key, nullptr) == ERROR_SUCCESS)
        handle.reset (key);
}

std::optional<uint32_t> RegistryAccess::Key::readDword (const juce::String& valueName) const
{
    if (! handle)
        return std::nullopt;
    // Starting from zero leaves the upper bytes zero when the stored value is shorter than four
    // bytes.
    DWORD value = 0, size = sizeof (value);
    if (RegQueryValueExW (static_cast<HKEY> (handle.get()), valueName.toWideCharPointer(), nullptr, nullptr,
                          reinterpret_cast<BYTE*> (&value), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return static_cast<uint32_t> (value);
}

bool RegistryAccess::Key::writeDword (const juce::String& valueName, uint32_t value) const
{
    if (! handle)
        return false;
    const DWORD v = value;
    return RegSetValueExW (static_cast<HKEY> (handle.get()), valueName.toWideCharPointer(), 0, REG_DWORD,
                           reinterpret_cast<const BYTE*> (&v), sizeof (v)) == ERROR_SUCCESS;
}
