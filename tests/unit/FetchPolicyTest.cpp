// Where an update download may be redirected.
#include "updates/FetchPolicy.h"

#include <gtest/gtest.h>

// An empty target means that the redirect is refused. Going from http up to https is allowed,
// going down is not, and the scheme is compared without regard to case.
TEST (FetchPolicy, RedirectsGoOnlyToHttpOrHttpsAndNeverDownFromHttps)
{
    // A relative location replaces what follows the last slash of the path: "v2/manifest.xml" seen
    // from "/kx/manifest.xml" gives "/kx/v2/manifest.xml". The query has to be cut off first, or
    // the slash in "?x=/y" would be taken for the last one. A location starting with "//" keeps
    // only the scheme, one starting with "/" keeps the host and port too. Blanks and backslashes
    // are refused, not repaired.
    const struct { const char* from; const char* location; const char* target; } cases[] = {
        { "http://a.example/kx/manifest.xml", "https://b.example/kx/manifest.xml", "https://b.example/kx/manifest.xml" },
        { "http://a.example/kx/manifest.xml", "http://b.example:8080/m.xml", "http://b.example:8080/m.xml" },
        { "https://a.example/kx/manifest.xml", "https://b.example/m.xml", "https://b.example/m.xml" },
        { "https://a.example/kx/manifest.xml", "HTTPS://b.example/m.xml", "HTTPS://b.example/m.xml" },
        { "https://a.example/kx/manifest.xml", "http://b.example/m.xml", "" },        // down from https
        { "https://a.example/kx/manifest.xml", "HTTP://a.example/kx/manifest.xml", "" },
        { "https://a.example/kx/manifest.xml", "//b.example/m.xml", "https://b.example/m.xml" },
        { "http://a.example/kx/manifest.xml", "//b.example/m.xml", "http://b.example/m.xml" },
        { "http://a.example:81/kx/manifest.xml", "/other/m.xml", "http://a.example:81/other/m.xml" },
        { "https://a.example/kx/manifest.xml", "v2/manifest.xml", "https://a.example/kx/v2/manifest.xml" },
        { "https://a.example/kx/manifest.xml?x=/y", "m.xml", "https://a.example/kx/m.xml" },
        { "https://a.example", "m.xml", "https://a.example/m.xml" },
        { "http://a.example/kx/manifest.xml", "ftp://a.example/manifest.xml", "" },
        { "http://a.example/kx/manifest.xml", "file:///C:/manifest.xml", "" },
        { "http://a.example/kx/manifest.xml", "javascript:alert(1)", "" },
        { "http://a.example/kx/manifest.xml", "", "" },
        { "http://a.example/kx/manifest.xml", "http://b.example/a b.xml", "" },
        { "http://a.example/kx/manifest.xml", "http:\\\\b.example\\m.xml", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FetchPolicy::redirectTarget (c.from, c.location), juce::String (c.target)) << c.from << " -> " << c.location;
}

TEST (FetchPolicy, KnowsTheRedirectStatuses)
{
    for (int status : { 301, 302, 303, 307, 308 })
        EXPECT_TRUE (FetchPolicy::isRedirectStatus (status)) << status;
    // 300 and 304 to 306 also begin with 3, so a test for the range 300 to 399 would fail here.
    for (int status : { 200, 300, 304, 305, 306, 404 })
        EXPECT_FALSE (FetchPolicy::isRedirectStatus (status)) << status;
}
