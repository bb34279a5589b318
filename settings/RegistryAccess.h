// The program's one doorway to the Windows registry: string values by full path
// through JUCE, 32-bit values through the Win32 key API.
#pragma once

#include "platform/UniqueHandle.h"
#include <juce_core/juce_core.h>
#include <cstdint>
#include <optional>

class RegistryAccess
{
public:
    enum class Hive { localMachine, currentUser };
    enum class Access { query, write };

    // Full paths look like "HKEY_LOCAL_MACHINE\Software\Kestrix\path".
    static juce::String readString (const juce::String& fullPath, const juce::String& defaultValue);
    static void writeString (const juce::String& fullPath, const juce::String& value);
    static void deleteValue (const juce::String& fullPath);

    // An open key, closed when it goes out of scope. A missing key is created.
    class Key
    {
    public:
        Key (Hive hive, const juce::String& keyPath, const juce::String& className, Access access);

        bool isOpen() const noexcept { return static_cast<bool> (handle); }
        // Empty when absent or longer than four bytes; the type is not examined.
        std::optional<uint32_t> readDword (const juce::String& valueName) const;
        // False when the value was not written.
        bool writeDword (const juce::String& valueName, uint32_t value) const;

    private:
        UniqueRegistryKey handle;
    };
};
