/*
 * Decides which addresses may be fetched and which statuses count as redirects, and resolves a
 * redirect's location against the address it came from. An empty string means the redirect is not
 * to be followed.
 */
#include "updates/FetchPolicy.h"

namespace
{
    bool isHttps (const juce::String& address) { return address.startsWithIgnoreCase ("https://"); }

    // "scheme://host[:port]" of an absolute address.
    juce::String originOf (const juce::String& address)
    {
        const auto afterScheme = address.indexOf ("://") + 3;
        const auto pathStart = address.indexOfAnyOf ("/?#", afterScheme);
        return pathStart < 0 ? address : address.substring (0, pathStart);
    }

    // The address up to and including the last "/" of its path, query and fragment left out.
    juce::String folderOf (const juce::String& address)
    {
        const auto origin = originOf (address);
        auto path = address.substring (origin.length());
        // Cut before looking for the last slash, which might otherwise be found in the query:
        // "/a/b?q=/c" has to give "/a/".
        const auto queryStart = path.indexOfAnyOf ("?#");
        if (queryStart >= 0)
            path = path.substring (0, queryStart);
        const auto lastSlash = path.lastIndexOfChar ('/');
        return origin + (lastSlash < 0 ? juce::String ("/") : path.substring (0, lastSlash + 1));
    }
}

bool FetchPolicy::isFetchable (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") || isHttps (address);
}

bool FetchPolicy::isRedirectStatus (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

juce::String FetchPolicy::redirectTarget (const juce::String& from, const juce::String& location)
{
    const auto text = location.trim();
    if (text.isEmpty() || text.containsAnyOf (" \t\r\n\\"))
        return {};

    // The order matters: "//" also starts with "/", so it is tested first and takes only the
    // scheme of from. A colon marks a scheme only if scheme characters alone precede it, so
    // "a/b:c" stays relative.
    juce::String target;
    if (text.startsWith ("//"))
        target = from.upToFirstOccurrenceOf ("://", false, false) + ":" + text;
    else if (text.startsWithChar ('/'))
        target = originOf (from) + text;
    else if (text.matchesWildcard ("*:*", true)
             && text.upToFirstOccurrenceOf (":", false, false).containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-."))
        target = text;   // has a scheme of its own
    else
        target = folderOf (from) + text;

    // Checked on the finished target, so it covers every branch above, including a location that
    // brought its own scheme.
    if (! isFetchable (target))
        return {};
    // A redirect may go from http to https but not back.
    if (isHttps (from) && ! isHttps (target))
        return {};
    return target;
}
