// KestrixSetup.exe: what the installer and the uninstaller cannot do in their own
// script, run from their plug-ins folder. It shows nothing; the exit code answers.
//   KestrixSetup check-update-server
//   KestrixSetup write-update-server DEFAULT
//       /UURL= is read from the installer's command line, handed over whole in the
//       environment variable KX_SETUP_COMMAND_LINE. check: 0 when absent or an http(s)
//       URL, 2 when not. write: the given URL, else the value already there, else
//       DEFAULT, as a base ending in "/": 0 written, 2 not a URL, 1 not written.
//   KestrixSetup uses-default-update-server DEFAULT
//       0 when what write-update-server would store is DEFAULT's base, else 1 (2 as above).
//   KestrixSetup wait-for-programs FOLDER SECONDS
//       0 once no Kestrix.exe or IcoSweep.exe of FOLDER runs, 1 when one still runs.
//   KestrixSetup custom-definitions FILE
//       0 no custom definition (or no file), 1 some, 2 the file does not parse.
#include "installer/helper/CustomDefinitionsCheck.h"
#include "installer/helper/RunningCopies.h"
#include "installer/helper/UpdateServerOption.h"
#include "installer/helper/UpdateServerValue.h"

#include <windows.h>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
    constexpr int usageError = 3;

    std::wstring installerCommandLine()
    {
        std::vector<wchar_t> text (32768, 0);
        const auto length = GetEnvironmentVariableW (L"KX_SETUP_COMMAND_LINE", text.data(), (DWORD) text.size());
        return length < text.size() ? std::wstring (text.data(), length) : std::wstring();
    }

    enum class Step { check, compareWithDefault, write };

    int updateServer (Step step, const std::wstring& fallback)
    {
        const auto option = UpdateServerOption::find (installerCommandLine());
        if (option.found == UpdateServerOption::Found::malformed
            || (option.found == UpdateServerOption::Found::given && ! UpdateServerOption::isServerUrl (option.url)))
            return 2;
        if (step == Step::check)
            return 0;

        // An upgrade keeps the server it had; a new installation gets the default.
        std::wstring url = option.url;
        if (option.found == UpdateServerOption::Found::absent && (! UpdateServerValue::read (url) || url.empty()))
            url = fallback;
        const auto base = UpdateServerOption::asBase (url);
        if (step == Step::compareWithDefault)
            return base == UpdateServerOption::asBase (fallback) ? 0 : 1;
        return UpdateServerValue::write (base) ? 0 : 1;
    }
}

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
        return usageError;
    const std::wstring command = argv[1];

    if (command == L"check-update-server")
        return updateServer (Step::check, {});
    if (command == L"uses-default-update-server" && argc == 3)
        return updateServer (Step::compareWithDefault, argv[2]);
    if (command == L"write-update-server" && argc == 3)
        return updateServer (Step::write, argv[2]);
    if (command == L"wait-for-programs" && argc == 4)
        return RunningCopies::waitForEnd (argv[2], (unsigned) std::wcstoul (argv[3], nullptr, 10) * 1000u) ? 0 : 1;
    if (command == L"custom-definitions" && argc == 3)
    {
        switch (CustomDefinitionsCheck::check (juce::File (juce::String (argv[2]))))
        {
            case CustomDefinitionsCheck::Holds::none:    return 0;
            case CustomDefinitionsCheck::Holds::some:    return 1;
            case CustomDefinitionsCheck::Holds::unknown: return 2;
        }
    }
    return usageError;
}
