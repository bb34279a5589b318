// The installer's /UURL= option: found in the installer's own command line (which
// NSIS can hold only up to 1024 characters) and checked to be an http or https URL.
#pragma once

#include <string>

namespace UpdateServerOption
{
    enum class Found { absent, given, malformed };

    struct Option
    {
        Found found = Found::absent;
        std::wstring url;   // as given, without surrounding quotes
    };

    // commandLine is the whole line, program path first, as GetCommandLineW gives it.
    // The value runs to the next blank, or is quoted ("..."); NSIS's /D= comes last
    // and takes the rest of the line, so nothing after it is an option. An opening
    // quote without its closing one, or the option given twice, is malformed.
    Option find (const std::wstring& commandLine);

    // An absolute http:// or https:// URL (scheme in any case) with a host, an optional
    // port of digits, and no blank, control character, quote, backslash or other
    // character a URL never holds unescaped; a % starts a two-digit escape. Characters
    // beyond ASCII (an internationalised name or path) are kept as they are.
    bool isServerUrl (const std::wstring& url);

    // The program appends document names to the base, so it ends with "/".
    std::wstring asBase (const std::wstring& url);
}
