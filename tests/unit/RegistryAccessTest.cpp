/*
 * Runs RegistryAccess against the real registry, in both the current user's and the local
 * machine's hive, so a full run needs the right to write to each. The fixture picks a random key
 * name per test, and its teardown deletes that key from both hives. Strings go through the static
 * functions, which take one full path, while numbers go through Key objects opened for writing or
 * for query. Raw Win32 calls prepare what RegistryAccess would not write itself and check
 * independently what it stored.
 */
#include "platform/UniqueHandle.h"
#include "settings/RegistryAccess.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <sddl.h>

namespace
{
    using Hive = RegistryAccess::Hive;
    using Access = RegistryAccess::Access;

    struct HiveCase
    {
        Hive hive;
        HKEY root;
        const char* spelled;
    };

    const HiveCase hives[] = {
        { Hive::currentUser, HKEY_CURRENT_USER, "HKEY_CURRENT_USER" },
        { Hive::localMachine, HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE" },
    };

    // Each test works under a key of its own and removes it afterwards.
    class RegistryAccessTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Only a name is chosen here; the key comes into being when a test first writes. The
            // random 64-bit suffix keeps runs from meeting each other's leftovers.
            keyPath = "Software\\KestrixTest\\" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        }

        void TearDown() override
        {
            // Both hives are tried whichever the test used, and the result is ignored because the
            // key may not exist there.
            for (const auto& h : hives)
                RegDeleteTreeW (h.root, keyPath.toWideCharPointer());
        }

        juce::String fullPath (const HiveCase& h, const juce::String& valueName) const
        {
            // The last part is the value's name and all before it the key, so "ustamp" ends up as
            // a value under keyPath, not as a subkey.
            return juce::String (h.spelled) + "\\" + keyPath + "\\" + valueName;
        }

        // Writes a value with any type and size, as another program might.
        void setRaw (HKEY root, const juce::String& valueName, DWORD type, const void* data, DWORD size) const
        {
            HKEY key = nullptr;
            // Opens the key or creates it, so calls may come in any order. A failed assertion
            // leaves only this helper; the test itself carries on.
            ASSERT_EQ (RegCreateKeyExW (root, keyPath.toWideCharPointer(), 0, nullptr, 0,
                                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &key, nullptr), ERROR_SUCCESS);
            const UniqueRegistryKey owner (key);
            // The size is in bytes, and for text the caller has to count the terminator too.
            EXPECT_EQ (RegSetValueExW (key, valueName.toWideCharPointer(), 0, type,
                                       static_cast<const BYTE*> (data), size), ERROR_SUCCESS);
        }

        juce::String keyPath;
    };
}

TEST_F (RegistryAccessTest, AbsentStringGivesTheDefault)
{
    // Several defaults are tried, so an answer fixed inside readString could not pass. Here not
    // even the key exists, only its name.
    for (const auto& h : hives)
        for (const char* fallback : { "null", "32", "" })
            EXPECT_EQ (RegistryAccess::readString (fullPath (h, "absent"), fallback), fallback) << h.spelled;
}

TEST_F (RegistryAccessTest, StringsAreWrittenReadAndDeleted)
{
    // The last text has characters outside ASCII, which a detour through a narrow code page could
    // lose.
    const juce::String texts[] = { "http://example.test/updates/", "20240131",
                                   juce::String::fromUTF8 ("C:\\Program Files\\\xD0\x9A\xD0\x90\xD0\x9F") };
    for (const auto& h : hives)
        for (const auto& text : texts)
        {
            const auto path = fullPath (h, "ustamp");
            RegistryAccess::writeString (path, text);
            EXPECT_EQ (RegistryAccess::readString (path, "null"), text) << h.spelled;
            RegistryAccess::deleteValue (path);
            // "null" is none of the texts, so getting it back proves the value is gone and not
            // merely unchanged.
            EXPECT_EQ (RegistryAccess::readString (path, "null"), "null") << h.spelled;
        }
}

TEST_F (RegistryAccessTest, DwordsAreCreatedWrittenAndRead)
{
    for (const auto& h : hives)
    {
        {
            // Neither keyPath nor the subkey exists yet, so opening for writing has to create both
            // levels. The inner scope ends this key's life before the query key is opened.
            const RegistryAccess::Key key (h.hive, keyPath + "\\Policies", "REG_DWORD", Access::write);
            ASSERT_TRUE (key.isOpen()) << h.spelled;   // the key did not exist
            key.writeDword ("DisableTaskMgr", 1);
            // Has the top bit set, to show that numbers above 0x7FFFFFFF come back whole.
            key.writeDword ("Large", 0xFFFFFFFEu);
        }

        const RegistryAccess::Key key (h.hive, keyPath + "\\Policies", "REG_DWORD", Access::query);
        ASSERT_TRUE (key.isOpen()) << h.spelled;
        EXPECT_EQ (key.readDword ("DisableTaskMgr"), std::optional<uint32_t> (1u)) << h.spelled;
        EXPECT_EQ (key.readDword ("Large"), std::optional<uint32_t> (0xFFFFFFFEu)) << h.spelled;
        // An absent value must differ from a stored 0, hence an empty optional.
        EXPECT_EQ (key.readDword ("NoSuchValue"), std::nullopt) << h.spelled;

        // Stored as a real REG_DWORD of four bytes.
        DWORD type = 0, size = 0;
        // Without a data buffer the call reports just type and size. RRF_RT_ANY lets any type
        // through, so a wrong one shows up in the comparison below.
        EXPECT_EQ (RegGetValueW (h.root, (keyPath + "\\Policies").toWideCharPointer(), L"DisableTaskMgr",
                                 RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ (type, (DWORD) REG_DWORD);
        EXPECT_EQ (size, 4u);

        RegDeleteTreeW (h.root, keyPath.toWideCharPointer());
    }
}

TEST_F (RegistryAccessTest, OnlyValuesOfAtMostFourBytesReadAsDwords)
{
    const unsigned char eight[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    // Lowest byte first: 78 56 34 12 reads as 0x12345678.
    const unsigned char four[4] = { 0x78, 0x56, 0x34, 0x12 };
    setRaw (HKEY_CURRENT_USER, "Eight", REG_BINARY, eight, sizeof (eight));
    setRaw (HKEY_CURRENT_USER, "Four", REG_BINARY, four, sizeof (four));
    setRaw (HKEY_CURRENT_USER, "Text", REG_SZ, L"1", 2 * sizeof (wchar_t));   // four bytes with its terminator
    // Five digits and the terminator make 6 * 2 = 12 bytes, too many for a number.
    setRaw (HKEY_CURRENT_USER, "LongText", REG_SZ, L"12345", 6 * sizeof (wchar_t));

    const RegistryAccess::Key key (Hive::currentUser, keyPath, "REG_DWORD", Access::query);
    ASSERT_TRUE (key.isOpen());
    EXPECT_EQ (key.readDword ("Eight"), std::nullopt);
    EXPECT_EQ (key.readDword ("LongText"), std::nullopt);
    // The type is not examined: four bytes of anything read as a number.
    EXPECT_EQ (key.readDword ("Four"), std::optional<uint32_t> (0x12345678u));
    // The characters are not parsed: L'1' is 0x0031 and the terminator 0x0000, which together give
    // 0x00000031, that is 49 and not 1.
    EXPECT_EQ (key.readDword ("Text"), std::optional<uint32_t> ((uint32_t) L'1'));
}

TEST_F (RegistryAccessTest, KeyThatCannotBeWrittenFailsToOpenForWriting)
{
    {
        const RegistryAccess::Key key (Hive::currentUser, keyPath, "REG_DWORD", Access::write);
        ASSERT_TRUE (key.isOpen());
        key.writeDword ("Kept", 7);
    }

    // Read-only for everyone, the way a locked-down policy key looks.
    HKEY raw = nullptr;
    // Windows checks rights when a handle is opened, so this one, taken before the key is locked,
    // can still restore access at the end.
    ASSERT_EQ (RegOpenKeyExW (HKEY_CURRENT_USER, keyPath.toWideCharPointer(), 0, WRITE_DAC | KEY_WOW64_64KEY, &raw), ERROR_SUCCESS);
    const UniqueRegistryKey rawOwner (raw);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // The P shuts out entries inherited from the parent key, which could otherwise still grant
    // writing. What remains is read access for everyone, administrators and the system.
    ASSERT_TRUE (ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;;KR;;;SY)",
                                                                      SDDL_REVISION_1, &readOnly, nullptr));
    EXPECT_EQ (RegSetKeySecurity (raw, DACL_SECURITY_INFORMATION, readOnly), ERROR_SUCCESS);
    // The conversion allocates the descriptor and leaves it to the caller to free; the key keeps
    // its own copy.
    LocalFree (readOnly);

    {
        const RegistryAccess::Key writer (Hive::currentUser, keyPath, "REG_DWORD", Access::write);
        EXPECT_FALSE (writer.isOpen());
        writer.writeDword ("Kept", 8);   // no handle: nothing happens
        EXPECT_EQ (writer.readDword ("Kept"), std::nullopt);

        const RegistryAccess::Key reader (Hive::currentUser, keyPath, "REG_DWORD", Access::query);
        ASSERT_TRUE (reader.isOpen());
        // Still the 7 from before the lock, so the write of 8 through the unopened key went
        // nowhere.
        EXPECT_EQ (reader.readDword ("Kept"), std::optional<uint32_t> (7u));
    }

    // Give access back so the key can be removed.
    PSECURITY_DESCRIPTOR open = nullptr;
    // Full access for everyone, without which the teardown could not delete the key.
    ASSERT_TRUE (ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    EXPECT_EQ (RegSetKeySecurity (raw, DACL_SECURITY_INFORMATION, open), ERROR_SUCCESS);
    LocalFree (open);
}
