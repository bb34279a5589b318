// Test tool: starts what Explorer's menu starts.
//   kxshell invoke VERB CLASS LISTFILE
// For each line of LISTFILE (UTF-8, one path a line) calls ShellExecuteExW with VERB
// on the path and CLASS as the registry class whose verb it is ("*" for a file,
// "Directory", "Drive"), one right after the other as Explorer does for a selection,
// then waits (at most 120 s) for the started processes to end. Prints one line per
// item, "<ShellExecuteExW result> <exit code>", and exits 0 when every start succeeded.
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
    std::wstring wide (const std::string& utf8)
    {
        std::wstring text (utf8.size() + 1, L'\0');
        const int n = MultiByteToWideChar (CP_UTF8, 0, utf8.data(), (int) utf8.size(), text.data(), (int) text.size());
        text.resize ((size_t) (n > 0 ? n : 0));
        return text;
    }

    std::vector<std::wstring> readLines (const wchar_t* path)
    {
        std::ifstream in (path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::wstring> lines;
        std::string line;
        std::istringstream text (all.str());
        while (std::getline (text, line))
        {
            if (! line.empty() && line.back() == '\r')
                line.pop_back();
            if (! line.empty())
                lines.push_back (wide (line));
        }
        return lines;
    }
}

int wmain (int argc, wchar_t** argv)
{
    if (argc != 5 || std::wstring (argv[1]) != L"invoke")
    {
        std::fprintf (stderr, "usage: kxshell invoke VERB CLASS LISTFILE\n");
        return 2;
    }
    CoInitializeEx (nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    struct Started { BOOL ok; DWORD error; HANDLE process; };
    std::vector<Started> started;
    for (const auto& path : readLines (argv[4]))
    {
        SHELLEXECUTEINFOW info {};
        info.cbSize = sizeof (info);
        info.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = argv[2];
        info.lpClass = argv[3];
        info.lpFile = path.c_str();
        info.nShow = SW_SHOWNORMAL;
        const BOOL ok = ShellExecuteExW (&info);
        started.push_back ({ ok, ok ? 0 : GetLastError(), info.hProcess });
    }

    int failed = 0;
    const ULONGLONG deadline = GetTickCount64() + 120000;
    for (const auto& s : started)
    {
        DWORD code = STILL_ACTIVE;
        if (s.process != nullptr)
        {
            const ULONGLONG now = GetTickCount64();
            WaitForSingleObject (s.process, now < deadline ? (DWORD) (deadline - now) : 0);
            GetExitCodeProcess (s.process, &code);
            CloseHandle (s.process);
        }
        if (! s.ok)
            ++failed;
        std::printf ("%d %lu\n", s.ok ? 1 : 0, s.ok ? code : s.error);
    }
    return failed == 0 ? 0 : 1;
}
