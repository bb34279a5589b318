// The access rights the installer sets, shared by the KX_Access plug-in and its tests.
// Header-only and free of the C runtime, as the plug-in is.
#pragma once

#include <windows.h>
#include <aclapi.h>

namespace KxAccess
{
    // Administrators and the system: everything. Users: read and run.
    constexpr DWORD fullRights = FILE_ALL_ACCESS;
    constexpr DWORD readAndRunRights = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    // A user's right to a data file: read and write its content and attributes; not
    // to delete or rename it, nor to change its rights or owner.
    constexpr DWORD dataFileRights = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    constexpr DWORD inheritToAll = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

    // A well-known SID held for the length of a call.
    class WellKnownSid
    {
    public:
        explicit WellKnownSid (WELL_KNOWN_SID_TYPE type)
        {
            DWORD size = sizeof (buffer);
            ok = CreateWellKnownSid (type, nullptr, buffer, &size) != FALSE;
        }
        PSID get() { return ok ? static_cast<PSID> (buffer) : nullptr; }

    private:
        alignas (8) BYTE buffer[SECURITY_MAX_SID_SIZE];
        bool ok = false;
    };

    inline void describe (EXPLICIT_ACCESS_W& entry, PSID who, DWORD rights, ACCESS_MODE mode, DWORD inheritance)
    {
        entry.grfAccessPermissions = rights;
        entry.grfAccessMode = mode;
        entry.grfInheritance = inheritance;
        entry.Trustee.pMultipleTrustee = nullptr;
        entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
        entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        entry.Trustee.ptstrName = static_cast<LPWSTR> (who);
    }

    // The installation folder's own list, passed on to all it holds; LocalFree it.
    inline DWORD makeFolderAcl (PACL* acl)
    {
        WellKnownSid system (WinLocalSystemSid), administrators (WinBuiltinAdministratorsSid), users (WinBuiltinUsersSid);
        if (system.get() == nullptr || administrators.get() == nullptr || users.get() == nullptr)
            return ERROR_INVALID_SID;
        EXPLICIT_ACCESS_W entries[3];
        describe (entries[0], system.get(), fullRights, SET_ACCESS, inheritToAll);
        describe (entries[1], administrators.get(), fullRights, SET_ACCESS, inheritToAll);
        describe (entries[2], users.get(), readAndRunRights, SET_ACCESS, inheritToAll);
        return SetEntriesInAclW (3, entries, nullptr, acl);
    }

    // `current` with the Users group's own entry set to dataFileRights (allow) or
    // removed; every other entry kept, inherited ones included, in canonical order
    // (own entries before inherited ones, ours after the other own ones). LocalFree it.
    inline DWORD makeDataFileAcl (PACL current, bool allow, PACL* result)
    {
        WellKnownSid users (WinBuiltinUsersSid);
        if (users.get() == nullptr)
            return ERROR_INVALID_SID;

        ACL_SIZE_INFORMATION info;
        info.AceCount = 0;
        info.AclBytesInUse = 0;
        if (current != nullptr && ! GetAclInformation (current, &info, sizeof (info), AclSizeInformation))
            return GetLastError();
        const BYTE revision = current != nullptr && current->AclRevision > ACL_REVISION ? current->AclRevision : (BYTE) ACL_REVISION;
        const DWORD size = sizeof (ACL) + info.AclBytesInUse + sizeof (ACCESS_ALLOWED_ACE) + GetLengthSid (users.get());
        auto acl = static_cast<PACL> (LocalAlloc (LPTR, size));
        if (acl == nullptr)
            return ERROR_NOT_ENOUGH_MEMORY;
        if (! InitializeAcl (acl, size, revision))
        {
            const DWORD error = GetLastError();
            LocalFree (acl);
            return error;
        }

        for (int pass = 0; pass < 2; ++pass)
        {
            const bool inheritedPass = pass == 1;
            for (DWORD i = 0; i < info.AceCount; ++i)
            {
                void* raw = nullptr;
                if (! GetAce (current, i, &raw))
                    continue;
                const auto* header = static_cast<const ACE_HEADER*> (raw);
                const bool inherited = (header->AceFlags & INHERITED_ACE) != 0;
                if (inherited != inheritedPass)
                    continue;
                if (! inherited && header->AceType == ACCESS_ALLOWED_ACE_TYPE
                    && EqualSid (&static_cast<ACCESS_ALLOWED_ACE*> (raw)->SidStart, users.get()))
                    continue;   // the entry an earlier call set
                if (! AddAce (acl, revision, MAXDWORD, raw, header->AceSize))
                {
                    const DWORD error = GetLastError();
                    LocalFree (acl);
                    return error;
                }
            }
            if (! inheritedPass && allow && ! AddAccessAllowedAceEx (acl, revision, 0, dataFileRights, users.get()))
            {
                const DWORD error = GetLastError();
                LocalFree (acl);
                return error;
            }
        }
        *result = acl;
        return ERROR_SUCCESS;
    }

    // Protected: nothing from the folder above (such as every user's right to make
    // files in a folder made at a drive's root) reaches in. Windows passes the new
    // list on to everything inside that inherits.
    inline DWORD protectFolder (WCHAR* folder)
    {
        PACL acl = nullptr;
        DWORD error = makeFolderAcl (&acl);
        if (error != ERROR_SUCCESS)
            return error;
        error = SetNamedSecurityInfoW (folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                       nullptr, nullptr, acl, nullptr);
        LocalFree (acl);
        return error;
    }

    inline DWORD setUsersEntry (WCHAR* file, bool allow)
    {
        PACL current = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD error = GetNamedSecurityInfoW (file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &current, nullptr, &descriptor);
        if (error != ERROR_SUCCESS)
            return error;
        PACL updated = nullptr;
        error = makeDataFileAcl (current, allow, &updated);
        if (error == ERROR_SUCCESS)
        {
            error = SetNamedSecurityInfoW (file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, updated, nullptr);
            LocalFree (updated);
        }
        LocalFree (descriptor);
        return error;
    }

    // An empty list of its own, not protected: the folder has what the one above passes on.
    inline DWORD inheritFromAbove (WCHAR* folder)
    {
        ACL empty;
        if (! InitializeAcl (&empty, sizeof (empty), ACL_REVISION))
            return GetLastError();
        return SetNamedSecurityInfoW (folder, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &empty, nullptr);
    }
}
