/*
 * Checks what the setup helper takes from a command line and from a definitions file.
 * UpdateServerOption::find picks the /UURL= value out of the raw line and tells absent, given and
 * malformed apart, without judging the value. isServerUrl then decides whether such a value is a
 * usable http or https address, and asBase gives it a closing slash. CustomDefinitionsCheck::check
 * reads a definitions file and answers some, none or unknown, so that a file it cannot read is
 * never taken for one without custom entries.
 */
#include "installer/helper/CustomDefinitionsCheck.h"
#include "installer/helper/UpdateServerOption.h"

#include <gtest/gtest.h>

namespace
{
    using UpdateServerOption::Found;
    // The program's own path in quotes, as the first word of the line; the cases append their
    // options to it.
    const std::wstring setup = L"\"C:\\Users\\me\\Downloads\\Kestrix-2.6.3-setup.exe\"";
}

TEST (UpdateServerOptionTest, TheValueIsFoundAsGivenAndNothingAfterTheFolderIsAnOption)
{
    struct Case { std::wstring line; Found found; std::wstring url; };
    // The value comes back without its quotes, blanks inside them included. "/UURL=" counts as
    // given with an empty value, which differs from absent. An unclosed quote, text after the
    // closing quote, a quote inside a bare value and a second /UURL= are malformed and yield no
    // value. After /D= the rest of the line belongs to the folder, and text inside another quoted
    // word is no option either.
    const Case cases[] = {
        { setup, Found::absent, L"" },
        { setup + L" /S", Found::absent, L"" },
        { setup + L" /S /UURL=http://127.0.0.1:9/updates /D=C:\\Kestrix Test", Found::given, L"http://127.0.0.1:9/updates" },
        { setup + L" /uurl=https://a.example/x", Found::given, L"https://a.example/x" },
        { setup + L" /UURL=\"http://a.example/x y\" /S", Found::given, L"http://a.example/x y" },
        { setup + L"\t/UURL=http://\u00e9\u4e2d.example/kx/", Found::given, L"http://\u00e9\u4e2d.example/kx/" },
        { setup + L" /UURL=/S", Found::given, L"/S" },
        { setup + L" /UURL=", Found::given, L"" },
        { setup + L" /UURL=\"unterminated", Found::malformed, L"" },
        { setup + L" /UURL=\"http://a.example/\"x", Found::malformed, L"" },
        { setup + L" /UURL=http://a\"b", Found::malformed, L"" },
        { setup + L" /UURL=http://a /UURL=http://b", Found::malformed, L"" },
        { setup + L" /D=C:\\x /UURL=http://a", Found::absent, L"" },
        { setup + L" /XUURL=http://a", Found::absent, L"" },
        { setup + L" /OTHER=\"a /UURL=http://b\"", Found::absent, L"" },
        { L"setup.exe /UURL=http://a", Found::given, L"http://a" },
        { L"\"C:\\a /UURL=http://x\\setup.exe\" /S", Found::absent, L"" },
        { setup + L" /UURL=http://a.example/" + std::wstring (3000, L'p'), Found::given,
          L"http://a.example/" + std::wstring (3000, L'p') },
    };

    for (const auto& c : cases)
    {
        const auto option = UpdateServerOption::find (c.line);
        // A failure names the case by the length of its line only.
        EXPECT_EQ ((int) option.found, (int) c.found) << c.line.size();
        EXPECT_TRUE (option.url == c.url) << c.line.size();
    }
}

TEST (UpdateServerOptionTest, OnlyHttpAndHttpsUrlsWithAHostAreServers)
{
    // The value "/S", which find hands over as given, is refused here. Ports must be present after
    // a colon, numeric and from 1 to 65535: 0 and 65536 both fail. A percent sign needs two hex
    // digits, so "%zz" and "%4" fail while "%20" passes. The emoji passes as a full surrogate
    // pair, but a lone \xd800 does not. The leading blank in the last entry shows that nothing is
    // trimmed.
    const std::pair<std::wstring, bool> urls[] = {
        { L"http://127.0.0.1:9/updates", true }, { L"https://update.kestrix.org/", true },
        { L"HTTP://Example.org", true }, { L"https://[::1]:8443/kx/", true },
        { L"http://user:pw@host.example/kx/", true }, { L"http://h/a%20b?x=1&y=2#f", true },
        { L"http://\u00e9\u4e2d.example/kx/", true }, { L"http://h/\U0001F600/", true },
        { L"http://h/" + std::wstring (3000, L'x'), true },
        { L"", false }, { L"/S", false }, { L"unterminated", false }, { L"ftp://h/", false },
        { L"file:///C:/x", false }, { L"http:/h/", false }, { L"http://", false }, { L"http:///x", false },
        { L"http://:80/", false }, { L"http://h:/", false }, { L"http://h:0/", false }, { L"http://h:65536/", false },
        { L"http://h:8o/", false }, { L"http://h /", false }, { L"http://h/a b", false }, { L"http://h/\"", false },
        { L"http://h\\x/", false }, { L"http://h/<x>", false }, { L"http://h/%zz", false }, { L"http://h/%4", false },
        { L"http://h/\x0007", false }, { L"http://h/\x0085", false }, { L"http://h/\xd800x", false },
        { L"http://[::1/", false }, { L"http://[zz]/", false }, { L"javascript:alert(1)", false },
        { L" http://h/", false },
    };

    for (const auto& [url, valid] : urls)
        EXPECT_EQ (UpdateServerOption::isServerUrl (url), valid) << juce::String (url.c_str());

    EXPECT_TRUE (UpdateServerOption::asBase (L"http://h/kx") == L"http://h/kx/");
    EXPECT_TRUE (UpdateServerOption::asBase (L"http://h/kx/") == L"http://h/kx/");
}

TEST (CustomDefinitionsCheckTest, ADefinitionCountsAsCustomInEveryFormTheProgramReads)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-custom-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("definitions.xml");
    // 40 and 32 characters are the lengths of a SHA-1 and an MD5 digest in hex.
    const juce::String name (juce::String::repeatedString ("A", 40)), md5 (juce::String::repeatedString ("B", 32));
    // Puts the entry under test second, after one that is always custom="false", so a check that
    // stopped at the first entry would miss it.
    const auto withEntry = [&] (const juce::String& attributes)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<definitions>\n  <" + juce::String::repeatedString ("C", 40)
               + " md5=\"" + md5 + "\" risk=\"worm\" custom=\"false\"/>\n  <" + name + " md5=\"" + md5 + "\" " + attributes
               + "/>\n</definitions>\n";
    };

    using Holds = CustomDefinitionsCheck::Holds;
    struct Case { const char* what; juce::String text; bool utf16; Holds holds; };
    // Only a custom attribute that is really true counts, whatever its quotes, spacing or letter
    // case. The same text inside a risk value or a comment does not. Text that cannot be parsed,
    // or an empty file, gives unknown rather than none.
    const Case cases[] = {
        { "as the program writes it", withEntry ("risk=\"virus\" custom=\"true\""), false, Holds::some },
        { "single quotes", withEntry ("risk='virus' custom='true'"), false, Holds::some },
        { "blanks around =", withEntry ("risk=\"virus\" custom = \"true\""), false, Holds::some },
        { "upper case", withEntry ("custom=\"TRUE\""), false, Holds::some },
        { "UTF-16LE", withEntry ("custom=\"true\""), true, Holds::some },
        { "only updates", withEntry ("risk=\"virus\" custom=\"false\""), false, Holds::none },
        { "the text in a risk", withEntry ("risk=\"custom=&quot;true&quot;\" custom=\"false\""), false, Holds::none },
        { "in a comment", "<definitions><!-- custom=\"true\" --></definitions>", false, Holds::none },
        { "not well-formed", "<definitions><" + name + " custom=\"true\"", false, Holds::unknown },
        { "empty", "", false, Holds::unknown },
    };

    for (const auto& c : cases)
    {
        file.deleteFile();
        if (c.utf16)
        {
            // Writes the byte order mark FF FE and then each character as a little-endian 16-bit
            // unit. One unit per character is enough because the text is plain ASCII. Its XML
            // declaration still says UTF-8, so the check has to go by the mark.
            juce::MemoryOutputStream out;
            out.writeByte ((char) 0xff);
            out.writeByte ((char) 0xfe);
            for (auto p = c.text.toUTF16(); ! p.isEmpty(); ++p)
                out.writeShort ((short) *p);
            ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
        }
        else
            ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ ((int) CustomDefinitionsCheck::check (file), (int) c.holds) << c.what;
    }

    file.deleteFile();
    // A missing file holds nothing, unlike an existing empty one, which is unknown.
    EXPECT_EQ ((int) CustomDefinitionsCheck::check (file), (int) Holds::none) << "no file";
    folder.deleteRecursively();
}
