// What a download of an update document may take and where it may be sent. A slow
// line is no fault: a document is given up when no data came for a while (a stall),
// or when it takes longer than any sane line would, or grows beyond any real one.
#pragma once

#include <juce_core/juce_core.h>

struct FetchPolicy
{
    int stallMs = 15000;                       // the longest wait for the next data
    int ceilingMs = 10 * 60 * 1000;            // the whole document, redirects included
    juce::int64 maxBytes = 64 * 1024 * 1024;
    int maxRedirects = 5;

    // Only http and https addresses are fetched.
    static bool isFetchable (const juce::String& address);

    // Where a redirect from `from` to the Location text `location` leads, or empty when
    // it is refused: only to http or https, never from https down to http. A location
    // without a scheme is resolved against `from` as a browser does.
    static juce::String redirectTarget (const juce::String& from, const juce::String& location);

    static bool isRedirectStatus (int status);
};
