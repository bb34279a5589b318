/*
 * Checks the bytes in which a command line travels between two copies of the program: a four-byte
 * tag, then UTF-16 units with the low byte first. Command lines are encoded and decoded again,
 * while faulty requests are put together by hand with request(), so that decode() is also tested
 * on input encode() would not produce.
 */
#include "platform/InstanceMessage.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
    // Copies the block into a vector, which a test can then lengthen.
    std::vector<unsigned char> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* p = static_cast<const unsigned char*> (block.getData());
        return { p, p + block.getSize() };
    }

    // Checks nothing, so broken text can be built: 'a' becomes 61 00, and a lone 0xd83d becomes 3d
    // d8. The tag must have at least four characters.
    std::vector<unsigned char> request (std::initializer_list<uint16_t> units, const char* tag = "KXCL")
    {
        std::vector<unsigned char> bytes (tag, tag + 4);
        for (auto unit : units)
        {
            bytes.push_back (static_cast<unsigned char> (unit & 0xff));
            bytes.push_back (static_cast<unsigned char> (unit >> 8));
        }
        return bytes;
    }
}

TEST (InstanceMessage, CommandLinesSurviveTheTrip)
{
    const char* lines[] = {
        "",
        "-file \"C:\\a b.exe\"",
        "-disk 'E:\\'",
        "-file \"Z:\\\xD0\xBE\xD0\xB1\xD1\x80\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x86-\xE6\xA0\xB7\xE6\x9C\xAC.bin\"",   // Cyrillic, CJK
        "-file \"C:\\\xF0\x9F\x98\x80.txt\"",   // outside the BMP: a surrogate pair
    };
    for (const auto* text : lines)
    {
        const auto line = juce::String::fromUTF8 (text);
        const auto block = InstanceMessage::encode (line);
        const auto decoded = InstanceMessage::decode (block.getData(), block.getSize());
        // ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE (decoded.has_value()) << text;
        EXPECT_EQ (*decoded, line) << text;
    }
}

TEST (InstanceMessage, AnythingElseIsDropped)
{
    struct Case { const char* what; std::vector<unsigned char> bytes; };
    auto odd = request ({ 'a' });
    // Six bytes become seven, which leaves half a unit after the tag.
    odd.push_back ('b');
    const Case cases[] = {
        { "wrong tag",           request ({ 'a' }, "KXCM") },
        { "shorter than a tag",  { 'K', 'X' } },
        { "odd length",          odd },
        { "NUL inside",          request ({ 'a', 0, 'b' }) },
        { "lone high surrogate", request ({ 'a', 0xd83d, 'b' }) },
        { "lone low surrogate",  request ({ 0xde00, 'b' }) },
        { "high at the end",     request ({ 'a', 0xd83d }) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (InstanceMessage::decode (c.bytes.data(), c.bytes.size()).has_value()) << c.what;
    // A null pointer is refused even with a size that claims there is data.
    EXPECT_FALSE (InstanceMessage::decode (nullptr, 8).has_value());
}

TEST (InstanceMessage, SizeLimitIsTheLongestWindowsCommandLine)
{
    const juce::String longest = juce::String::repeatedString ("x", InstanceMessage::maxCommandLineChars);
    const auto block = InstanceMessage::encode (longest);
    EXPECT_EQ (block.getSize(), InstanceMessage::maxBytes);
    // value_or turns a failed decode into a plain mismatch.
    EXPECT_EQ (InstanceMessage::decode (block.getData(), block.getSize()).value_or (""), longest);

    // A line one character too long gives an empty block, not a shortened command.
    EXPECT_TRUE (InstanceMessage::encode (longest + "x").isEmpty());
    auto oversized = bytesOf (block);
    // Adds one more well-formed x, so only the length is wrong.
    oversized.push_back ('x');
    oversized.push_back (0);
    EXPECT_FALSE (InstanceMessage::decode (oversized.data(), oversized.size()).has_value());
}
