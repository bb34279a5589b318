/*
 * Finds one option in a raw command line, judges its value as a web address and brings it into
 * base form. find walks the line token by token and only cuts the value out, without judging it as
 * an address. isServerUrl then tests the scheme, each character and at last the part naming the
 * host, which isAuthority takes apart. asBase tests nothing and only completes the ending.
 */
#include "installer/helper/UpdateServerOption.h"

#include <cwctype>

namespace
{
    bool isBlank (wchar_t c) { return c == L' ' || c == L'\t'; }

    bool startsWithIgnoringCase (const std::wstring& text, size_t at, const wchar_t* prefix)
    {
        for (size_t i = 0; prefix[i] != 0; ++i)
            if (at + i >= text.size() || std::towlower (text[at + i]) != std::towlower (prefix[i]))
                return false;
        return true;
    }

    // The end of the token starting at `at`; a quoted part may hold blanks.
    size_t endOfToken (const std::wstring& line, size_t at)
    {
        // Quotes toggle, so a"b c"d is one token; an unclosed quote runs to the end of the line.
        bool quoted = false;
        for (; at < line.size(); ++at)
        {
            if (line[at] == L'"')
                quoted = ! quoted;
            else if (! quoted && isBlank (line[at]))
                break;
        }
        return at;
    }

    bool isHexDigit (wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

    // Characters RFC 3986 never allows unescaped, controls and unpaired surrogates.
    bool isForbidden (const std::wstring& url, size_t i)
    {
        const wchar_t c = url[i];
        if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
            return true;
        if (std::wstring (L"\"<>\\^`{|}").find (c) != std::wstring::npos)
            return true;
        // A high surrogate must be followed by a low one; the next test asks the reverse, so both
        // halves of a valid pair pass.
        if (c >= 0xd800 && c <= 0xdbff)
            return i + 1 >= url.size() || url[i + 1] < 0xdc00 || url[i + 1] > 0xdfff;
        if (c >= 0xdc00 && c <= 0xdfff)
            return i == 0 || url[i - 1] < 0xd800 || url[i - 1] > 0xdbff;
        return false;
    }

    bool isAuthority (const std::wstring& authority)
    {
        // [userinfo@]host[:port]
        const auto at = authority.rfind (L'@');
        // Userinfo may hold colons, so it is cut off before the port is looked for.
        const auto hostAndPort = at == std::wstring::npos ? authority : authority.substr (at + 1);
        std::wstring host = hostAndPort, port;
        bool hasPort = false;

        if (! hostAndPort.empty() && hostAndPort[0] == L'[')
        {
            const auto close = hostAndPort.find (L']');
            // An index below 2 means "[]", with nothing inside.
            if (close == std::wstring::npos || close < 2)
                return false;
            for (size_t i = 1; i < close; ++i)
                if (! isHexDigit (hostAndPort[i]) && hostAndPort[i] != L':' && hostAndPort[i] != L'.')
                    return false;
            // For "[::1]:8080" close is 4: the host keeps its brackets and the port becomes
            // "8080".
            host = hostAndPort.substr (0, close + 1);
            if (close + 1 < hostAndPort.size())
            {
                if (hostAndPort[close + 1] != L':')
                    return false;
                hasPort = true;
                port = hostAndPort.substr (close + 2);
            }
        }
        else
        {
            const auto colon = hostAndPort.find (L':');
            if (colon != std::wstring::npos)
            {
                // The first colon splits, so "a:b:80" yields the port "b:80", which fails the
                // digit test below.
                host = hostAndPort.substr (0, colon);
                hasPort = true;
                port = hostAndPort.substr (colon + 1);
            }
            if (host.find_first_of (L"[]@") != std::wstring::npos)
                return false;
        }

        if (host.empty())
            return false;
        if (hasPort)
        {
            // At most five digits keep the number at 99999 or less, so it cannot overflow before
            // the range test.
            if (port.empty() || port.size() > 5)
                return false;
            unsigned number = 0;
            for (const auto c : port)
            {
                if (c < L'0' || c > L'9')
                    return false;
                number = number * 10 + (unsigned) (c - L'0');
            }
            if (number == 0 || number > 65535)
                return false;
        }
        return true;
    }
}

UpdateServerOption::Option UpdateServerOption::find (const std::wstring& line)
{
    Option result;

    // The program's own path: quoted, or up to the first blank.
    size_t at = 0;
    if (! line.empty() && line[0] == L'"')
    {
        const auto close = line.find (L'"', 1);
        at = close == std::wstring::npos ? line.size() : close + 1;
    }
    // Text joined to the closing quote still belongs to the program's token.
    at = endOfToken (line, at);

    while (at < line.size())
    {
        while (at < line.size() && isBlank (line[at]))
            ++at;
        // Only a capital /D= matches, and only at the start of a token; one inside a quoted part
        // is skipped with its token.
        if (at >= line.size() || line.compare (at, 3, L"/D=") == 0)
            break;

        if (! startsWithIgnoringCase (line, at, L"/UURL="))
        {
            at = endOfToken (line, at);
            continue;
        }

        // A second option is refused even when both values are equal.
        if (result.found != Found::absent)
            return { Found::malformed, {} };

        at += 6;
        size_t end;
        if (at < line.size() && line[at] == L'"')
        {
            const auto close = line.find (L'"', at + 1);
            if (close == std::wstring::npos || (close + 1 < line.size() && ! isBlank (line[close + 1])))
                return { Found::malformed, {} };
            result.url = line.substr (at + 1, close - at - 1);
            end = close + 1;
        }
        else
        {
            // A bare /UURL= counts as given with an empty value, which isServerUrl then refuses.
            end = at;
            while (end < line.size() && ! isBlank (line[end]))
                ++end;
            result.url = line.substr (at, end - at);
            if (result.url.find (L'"') != std::wstring::npos)
                return { Found::malformed, {} };
        }
        result.found = Found::given;
        at = end;
    }
    return result;
}

bool UpdateServerOption::isServerUrl (const std::wstring& url)
{
    size_t rest;
    if (startsWithIgnoringCase (url, 0, L"http://"))
        rest = 7;
    else if (startsWithIgnoringCase (url, 0, L"https://"))
        rest = 8;
    else
        return false;

    for (size_t i = 0; i < url.size(); ++i)
    {
        if (isForbidden (url, i))
            return false;
        // "%2F" passes; "%2" at the end fails on the length test, which also keeps the two reads
        // inside the text.
        if (url[i] == L'%' && (i + 2 >= url.size() || ! isHexDigit (url[i + 1]) || ! isHexDigit (url[i + 2])))
            return false;
    }

    const auto authorityEnd = url.find_first_of (L"/?#", rest);
    return isAuthority (url.substr (rest, authorityEnd == std::wstring::npos ? std::wstring::npos : authorityEnd - rest));
}

std::wstring UpdateServerOption::asBase (const std::wstring& url)
{
    // The empty test comes first because back() on an empty string is undefined; an empty url
    // becomes "/".
    return ! url.empty() && url.back() == L'/' ? url : url + L"/";
}
