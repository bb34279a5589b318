// Test tool for the system repairs and the resource library.
//   kxrepairtool resources DLL     prints every resource of DLL as "resource TYPE NAME LANG SIZE",
//                                  each image of its icon groups as "image GROUP ID WIDTH HEIGHT BITS
//                                  COMPRESSION HEIGHT-IN-HEADER", its version strings as
//                                  "string NAME=VALUE" and the fixed part as "fixed FIELD VALUE"
//   kxrepairtool lockkey KEY       gives the existing HKLM (64-bit view) KEY a DACL that allows
//                                  reading only; lasts while the wineserver runs
//   kxrepairtool hang SECONDS FLAG creates a top-level window, writes the file FLAG and then does
//                                  not answer any message for SECONDS
//   kxrepairtool modules TITLE     prints the full path of every module loaded in the process
//                                  that owns the top-level window TITLE
// Copied under the name attrib.exe it stands for a planted program: whatever its arguments,
// it only writes the file "planted-attrib-ran" beside itself.
#define UNICODE
#define _UNICODE
#include <windows.h>
#include "Utf8Text.h"
#include <psapi.h>
#include <sddl.h>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
    // A resource type or name is either a small integer carried in the pointer itself or a pointer
    // to text. The integer test has to come first, since following an integer id as a pointer
    // would read a bad address. The id 16 comes out as "16"; a text name is converted by narrow.
    std::string resourceName (LPCWSTR name)
    {
        if (IS_INTRESOURCE (name))
            return std::to_string (reinterpret_cast<ULONG_PTR> (name));
        return narrow (name);
    }

#pragma pack(push, 2)
    // One entry of an icon group's directory as it lies in the resource. With packing of 2 it
    // takes 14 bytes, with id at offset 12; default alignment would pad it to 16, and each entry
    // after the first would be read from the wrong place.
    struct GroupIconEntry
    {
        BYTE width, height, colours, reserved;
        WORD planes, bitCount;
        DWORD bytes;
        WORD id;
    };
#pragma pack(pop)

    HMODULE library = nullptr;

    // Innermost step of the walk that printType and printName pass down: type, then name, then
    // language. One line is printed per language, with size 0 when the lookup fails. TRUE keeps an
    // enumeration going, so all three callbacks return it.
    BOOL CALLBACK printLanguage (HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR)
    {
        HRSRC found = FindResourceExW (module, type, name, language);
        std::printf ("resource %s %s %u %lu\n", resourceName (type).c_str(), resourceName (name).c_str(),
                     static_cast<unsigned> (language), found != nullptr ? SizeofResource (module, found) : 0ul);
        return TRUE;
    }

    BOOL CALLBACK printName (HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR)
    {
        EnumResourceLanguagesW (module, type, name, printLanguage, 0);
        return TRUE;
    }

    BOOL CALLBACK printType (HMODULE module, LPWSTR type, LONG_PTR)
    {
        EnumResourceNamesW (module, type, printName, 0);
        return TRUE;
    }

    // Reads the group's directory, then looks up each listed image as an RT_ICON resource by its
    // id. The count sits at offset 4 and the entries start at offset 6, so three images lie at
    // offsets 6, 20 and 34.
    BOOL CALLBACK printGroup (HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR)
    {
        HRSRC group = FindResourceW (module, name, RT_GROUP_ICON);
        const auto* data = static_cast<const BYTE*> (LockResource (LoadResource (module, group)));
        const WORD count = *reinterpret_cast<const WORD*> (data + 4);
        const auto* entries = reinterpret_cast<const GroupIconEntry*> (data + 6);
        for (WORD i = 0; i < count; ++i)
        {
            HRSRC image = FindResourceW (module, MAKEINTRESOURCEW (entries[i].id), RT_ICON);
            const auto* header = static_cast<const BITMAPINFOHEADER*> (LockResource (LoadResource (module, image)));
            // An icon image may be a whole PNG file instead of a bitmap. It then has no
            // BITMAPINFOHEADER, so the signature decides whether the header fields mean anything;
            // for a PNG they are printed as 0.
            const bool png = std::memcmp (header, "\x89PNG", 4) == 0;
            // An icon's biHeight counts the colour rows and the mask rows together, so a 32 pixel
            // high image stores 64. The line gives the halved value as the height and the stored
            // one last.
            std::printf ("image %s %u %ld %ld %u %s %ld\n", resourceName (name).c_str(), entries[i].id,
                         png ? 0L : header->biWidth, png ? 0L : header->biHeight / 2, png ? 0u : header->biBitCount,
                         png ? "png" : (header->biCompression == BI_RGB ? "rgb" : "other"),
                         png ? 0L : header->biHeight);
        }
        return TRUE;
    }

    int printResources (const wchar_t* path)
    {
        // Mapped as a data file, the DLL runs none of its own code; only its resources can be
        // read.
        library = LoadLibraryExW (path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        if (library == nullptr)
            return 2;
        EnumResourceTypesW (library, printType, 0);
        EnumResourceNamesW (library, RT_GROUP_ICON, printGroup, 0);

        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW (path, &ignored);
        std::vector<BYTE> info (size);
        // The resource and image lines are already printed by now, so exit code 3 can follow
        // useful output.
        if (size == 0 || ! GetFileVersionInfoW (path, 0, size, info.data()))
            return 3;
        for (const wchar_t* field : { L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                      L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion" })
        {
            void* value = nullptr;
            UINT length = 0;
            // Only this one string table is asked; a field that is absent or empty there gives no
            // line.
            const std::wstring query = std::wstring (L"\\StringFileInfo\\040904b0\\") + field;
            if (VerQueryValueW (info.data(), query.c_str(), &value, &length) && length > 0)
                std::printf ("string %s=%s\n", narrow (field).c_str(), narrow (static_cast<const wchar_t*> (value)).c_str());
        }
        void* translation = nullptr;
        UINT length = 0;
        // The first two words are read, hence at least 4 bytes. The first is printed in hex, the
        // second in decimal.
        if (VerQueryValueW (info.data(), L"\\VarFileInfo\\Translation", &translation, &length) && length >= 4)
            std::printf ("translation %04x %u\n", static_cast<const WORD*> (translation)[0],
                         static_cast<const WORD*> (translation)[1]);
        VS_FIXEDFILEINFO* fixed = nullptr;
        // The root query points fixed into info, so info has to stay alive while the fields are
        // printed.
        if (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &length))
        {
            // Each DWORD packs two parts, high word first: 0x00010002 and 0x00030004 print as
            // 1.2.3.4.
            std::printf ("fixed version %u.%u.%u.%u\n", HIWORD (fixed->dwFileVersionMS), LOWORD (fixed->dwFileVersionMS),
                         HIWORD (fixed->dwFileVersionLS), LOWORD (fixed->dwFileVersionLS));
            std::printf ("fixed product %u.%u.%u.%u\n", HIWORD (fixed->dwProductVersionMS), LOWORD (fixed->dwProductVersionMS),
                         HIWORD (fixed->dwProductVersionLS), LOWORD (fixed->dwProductVersionLS));
            std::printf ("fixed flagsmask 0x%lx\nfixed flags 0x%lx\nfixed os %lu\nfixed type %lu\nfixed subtype %lu\n",
                         fixed->dwFileFlagsMask, fixed->dwFileFlags, fixed->dwFileOS, fixed->dwFileType, fixed->dwFileSubtype);
        }
        return 0;
    }

    int lockKey (const wchar_t* keyPath)
    {
        HKEY key = nullptr;
        // Opening does not create a missing key, which ends in 2. WRITE_DAC is the one right
        // needed to replace the DACL.
        if (RegOpenKeyExW (HKEY_LOCAL_MACHINE, keyPath, 0, WRITE_DAC | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
            return 2;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        // P protects the DACL, so no entries inherited from the parent key can add write access.
        // The three entries give read access to everyone, administrators and the system.
        if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (L"D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;;KR;;;SY)",
                                                                    SDDL_REVISION_1, &descriptor, nullptr))
            return 3;
        const LONG result = RegSetKeySecurity (key, DACL_SECURITY_INFORMATION, descriptor);
        LocalFree (descriptor);
        RegCloseKey (key);
        return result == ERROR_SUCCESS ? 0 : 4;
    }

    int hang (const wchar_t* seconds, const wchar_t* flag)
    {
        HWND window = CreateWindowExW (0, L"STATIC", L"kxrepairtool hung window", WS_OVERLAPPED, 0, 0, 50, 50,
                                       nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
        if (window == nullptr)
            return 2;
        // Written only after the window exists, so whoever waits for the flag file can count on
        // finding the window.
        HANDLE file = CreateFileW (flag, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CloseHandle (file);
        // The thread that owns the window sleeps here without fetching messages, which is what
        // makes the window hang. "5" gives 5000 ms.
        Sleep (static_cast<DWORD> (std::wcstoul (seconds, nullptr, 10) * 1000));
        DestroyWindow (window);
        return 0;
    }

    // The title to look for and the window that matched: printModules sets wanted before
    // EnumWindows, and findTitle leaves its result in found.
    HWND found = nullptr;
    std::wstring wanted;

    BOOL CALLBACK findTitle (HWND hwnd, LPARAM)
    {
        wchar_t title[512] = {};
        // Takes the title without sending the window a message, so a hung window cannot block the
        // search.
        InternalGetWindowText (hwnd, title, 512);
        // The whole title must match, case included. FALSE ends the enumeration at the first
        // match.
        if (wanted == title)
        {
            found = hwnd;
            return FALSE;
        }
        return TRUE;
    }

    int printModules (const wchar_t* title)
    {
        wanted = title;
        EnumWindows (findTitle, 0);
        if (found == nullptr)
            return 2;
        DWORD pid = 0;
        GetWindowThreadProcessId (found, &pid);
        HANDLE process = OpenProcess (PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
        if (process == nullptr)
            return 3;
        HMODULE modules[1024];
        DWORD needed = 0;
        if (! EnumProcessModules (process, modules, sizeof (modules), &needed))
            return 4;
        // needed is in bytes: 80 with 8-byte handles means 10 modules. A module whose path cannot
        // be read is skipped.
        for (DWORD i = 0; i < needed / sizeof (HMODULE); ++i)
        {
            wchar_t path[MAX_PATH * 4] = {};
            if (GetModuleFileNameExW (process, modules[i], path, MAX_PATH * 4))
                std::printf ("%s\n", narrow (path).c_str());
        }
        CloseHandle (process);
        return 0;
    }
}

int wmain (int argc, wchar_t** argv)
{
    // The check of the program's own name comes before any look at the arguments, so the renamed
    // copy leaves its marker even when started with none.
    wchar_t self[MAX_PATH * 4] = {};
    GetModuleFileNameW (nullptr, self, MAX_PATH * 4);
    std::wstring ownPath (self);
    const auto slash = ownPath.find_last_of (L"\\/");
    // Without a separator slash is npos, and npos + 1 wraps to 0, so the whole path is compared.
    // The comparison ignores case.
    if (_wcsicmp (ownPath.c_str() + slash + 1, L"attrib.exe") == 0)
    {
        const std::wstring marker = ownPath.substr (0, slash + 1) + L"planted-attrib-ran";
        CloseHandle (CreateFileW (marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        return 0;
    }
    if (argc < 3)
        return 1;
    const std::wstring command = argv[1];
    if (command == L"resources")
        return printResources (argv[2]);
    if (command == L"lockkey")
        return lockKey (argv[2]);
    if (command == L"hang" && argc >= 4)
        return hang (argv[2], argv[3]);
    if (command == L"modules")
        return printModules (argv[2]);
    // Reached by an unknown command, and by hang without its FLAG argument.
    return 1;
}
