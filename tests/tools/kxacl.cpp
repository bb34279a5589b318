// Test tool: prints the access list Windows keeps for files and folders.
//   kxacl PATH...
// One line per path: "PATH|<the DACL as SDDL>", or "PATH|error <code>" when it cannot be read.
#include "Utf8Text.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <cstdio>

int wmain (int argc, wchar_t** argv)
{
    int failures = 0;
    for (int i = 1; i < argc; ++i)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD error = GetNamedSecurityInfoW (argv[i], SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                   nullptr, nullptr, nullptr, nullptr, &descriptor);
        LPWSTR text = nullptr;
        if (error == ERROR_SUCCESS
            && ConvertSecurityDescriptorToStringSecurityDescriptorW (descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                                     &text, nullptr))
        {
            std::printf ("%s|%s\n", narrow (argv[i]).c_str(), narrow (text).c_str());
            LocalFree (text);
        }
        else
        {
            std::printf ("%s|error %lu\n", narrow (argv[i]).c_str(), error != ERROR_SUCCESS ? error : GetLastError());
            ++failures;
        }
        if (descriptor != nullptr)
            LocalFree (descriptor);
    }
    return failures == 0 ? 0 : 1;
}
