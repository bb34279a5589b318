// The access lists the installer's KX_Access plug-in sets, built by its own code
// with the real Windows API and read back entry by entry: who may write what.
#include "../../others/NSIS plugins/KX_Access/AccessRules.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <map>
#include <string>

namespace
{
    // Rights that change an object, or what it holds, or who may.
    constexpr DWORD writeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES
                                  | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

    struct Grant
    {
        DWORD rights = 0;       // allowed on the object itself
        BYTE inheritance = 0;   // OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE as set
        int entries = 0;
    };

    std::wstring sidText (PSID sid)
    {
        LPWSTR text = nullptr;
        if (! ConvertSidToStringSidW (sid, &text))
            return L"?";
        std::wstring result (text);
        LocalFree (text);
        return result;
    }

    std::wstring wellKnown (WELL_KNOWN_SID_TYPE type)
    {
        KxAccess::WellKnownSid sid (type);
        return sidText (sid.get());
    }

    // Allowed rights by SID text; a deny entry fails the test (none is ever set).
    std::map<std::wstring, Grant> grantsOf (PACL acl)
    {
        std::map<std::wstring, Grant> grants;
        ACL_SIZE_INFORMATION info {};
        EXPECT_TRUE (GetAclInformation (acl, &info, sizeof (info), AclSizeInformation));
        for (DWORD i = 0; i < info.AceCount; ++i)
        {
            void* raw = nullptr;
            EXPECT_TRUE (GetAce (acl, i, &raw));
            auto* header = static_cast<ACE_HEADER*> (raw);
            EXPECT_EQ (header->AceType, ACCESS_ALLOWED_ACE_TYPE);
            auto* ace = static_cast<ACCESS_ALLOWED_ACE*> (raw);
            auto& grant = grants[sidText (&ace->SidStart)];
            ++grant.entries;
            grant.inheritance |= header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
            if ((header->AceFlags & INHERIT_ONLY_ACE) == 0)
                grant.rights |= ace->Mask;
        }
        return grants;
    }

    std::string sddlOf (PACL acl)
    {
        SECURITY_DESCRIPTOR descriptor;
        InitializeSecurityDescriptor (&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl (&descriptor, TRUE, acl, FALSE);
        LPSTR text = nullptr;
        if (! ConvertSecurityDescriptorToStringSecurityDescriptorA (&descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
            return "?";
        std::string result (text);
        LocalFree (text);
        return result;
    }

    // What a file gets from the installation folder's list, marked as inherited.
    struct InheritedFileAcl
    {
        InheritedFileAcl()
        {
            PACL folder = nullptr;
            EXPECT_EQ (KxAccess::makeFolderAcl (&folder), (DWORD) ERROR_SUCCESS);
            const DWORD size = 1024;
            acl = static_cast<PACL> (LocalAlloc (LPTR, size));
            InitializeAcl (acl, size, ACL_REVISION);
            ACL_SIZE_INFORMATION info {};
            GetAclInformation (folder, &info, sizeof (info), AclSizeInformation);
            for (DWORD i = 0; i < info.AceCount; ++i)
            {
                void* raw = nullptr;
                GetAce (folder, i, &raw);
                auto* ace = static_cast<ACCESS_ALLOWED_ACE*> (raw);
                AddAccessAllowedAceEx (acl, ACL_REVISION, INHERITED_ACE, ace->Mask, &ace->SidStart);
            }
            LocalFree (folder);
        }
        ~InheritedFileAcl() { LocalFree (acl); }
        PACL acl = nullptr;
    };
}

TEST (InstallAccessTest, TheFolderIsWritableByAdministratorsAndTheSystemOnlyAndPassesThatOn)
{
    PACL acl = nullptr;
    ASSERT_EQ (KxAccess::makeFolderAcl (&acl), (DWORD) ERROR_SUCCESS);
    const auto grants = grantsOf (acl);
    SCOPED_TRACE (sddlOf (acl));
    LocalFree (acl);

    ASSERT_EQ (grants.size(), 3u);
    for (auto type : { WinLocalSystemSid, WinBuiltinAdministratorsSid })
    {
        const auto& grant = grants.at (wellKnown (type));
        EXPECT_EQ (grant.rights, (DWORD) FILE_ALL_ACCESS);
        EXPECT_EQ (grant.inheritance, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    }
    // Users read and run Kestrix.exe, resource.dll and the engines, and change nothing.
    const auto& users = grants.at (wellKnown (WinBuiltinUsersSid));
    EXPECT_EQ (users.rights, (DWORD) (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE));
    EXPECT_EQ (users.rights & writeRights, 0u);
    EXPECT_EQ (users.inheritance, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ (grants.count (wellKnown (WinWorldSid)), 0u);
    EXPECT_EQ (grants.count (wellKnown (WinAuthenticatedUserSid)), 0u);
}

// Users may rewrite a data file's content, but not delete, rename or re-permit it;
// the rest of its list stays; taking the right back leaves what it inherits.
TEST (InstallAccessTest, DataFilesGetUsersReadAndWriteOnceAndLoseItAgain)
{
    const InheritedFileAcl inherited;
    const auto users = wellKnown (WinBuiltinUsersSid);

    PACL allowed = nullptr;
    ASSERT_EQ (KxAccess::makeDataFileAcl (inherited.acl, true, &allowed), (DWORD) ERROR_SUCCESS);
    PACL again = nullptr;   // an upgrade sets it once more
    ASSERT_EQ (KxAccess::makeDataFileAcl (allowed, true, &again), (DWORD) ERROR_SUCCESS);
    const auto grants = grantsOf (again);
    SCOPED_TRACE (sddlOf (again));

    const auto& user = grants.at (users);
    EXPECT_EQ (user.rights & (FILE_WRITE_DATA | FILE_APPEND_DATA), (DWORD) (FILE_WRITE_DATA | FILE_APPEND_DATA));
    EXPECT_EQ (user.rights & (DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL), 0u);
    EXPECT_EQ (user.entries, 2);   // the inherited read-and-run and one entry of its own
    EXPECT_EQ (user.inheritance, 0);
    EXPECT_EQ (grants.at (wellKnown (WinBuiltinAdministratorsSid)).rights, (DWORD) FILE_ALL_ACCESS);
    EXPECT_EQ (grants.at (wellKnown (WinLocalSystemSid)).rights, (DWORD) FILE_ALL_ACCESS);

    PACL revoked = nullptr;
    ASSERT_EQ (KxAccess::makeDataFileAcl (again, false, &revoked), (DWORD) ERROR_SUCCESS);
    EXPECT_EQ (sddlOf (revoked), sddlOf (inherited.acl));
    LocalFree (allowed);
    LocalFree (again);
    LocalFree (revoked);
}
