// The key an installation verifies update documents with, and the check of a
// document against its detached signature, through the real CNG.
#include "updates/UpdateKey.h"

#include <gtest/gtest.h>

namespace
{
    // Made with Python's cryptography (scripts/publish-definitions.py signs the same way).
    const char* const keyA = "ecdsa-p256:BPnr7c62mrClIjoE9wVUBEBeZrBz4pKft5ikqalrJuzqAKou58pYOB6x4s5plgSzix9pOzDFZHSeTZFCqzuPBsY=";
    const char* const keyB = "ecdsa-p256:BPEFgZpCx0Fon/comOlAK7iX9A1oT4gryMyNvEwVL8rl0X0ctznXLsKTWdR+0Sy1shQLZGi58l69no+d7wnOLkM=";
    // The signatures below cover exactly these bytes, closing newline included. Any edit here
    // needs new ones from both keys.
    const char* const manifestText = "<?xml version=\"1.0\"?>\n<kestrix><update ver=\"2.6.3\" stamp=\"5\"/></kestrix>\n";
    const char* const updateText = "<definitions>\n  <0123456789ABCDEF0123456789ABCDEF01234567 md5=\"0123456789ABCDEF0123456789ABCDEF\" risk=\"Worm.Test\"/>\n</definitions>\n";
    // r and s, by key A over the manifest and over the update document, by key B over the manifest.
    const char* const byAOverManifest = "637d4361108168f90c4d87ea6ee01247fcc5c5261b5a98703c646b824e5d76256e42a9bc2c65a58c1b6dba0834ffeb96bbb99fce2dce8f4fed8abf76cc5e1cb3";
    // Serves twice: it must verify for the update document and fail for the manifest.
    const char* const byAOverUpdate = "06d5c430115e30b30e87976ee1815dc9a5d728309067e5212883ee377bc920ffaa2b5d8ad422a768fe31240951f09445bf4ca11145dd3247a2fea0b2c4d5a6e4";
    // Valid for key B only, so it shows both that key A refuses it and that key B accepts its own.
    const char* const byBOverManifest = "674a5685931e472bde18991f691e5133bc1c5e3b5b6a874667978b656c9733c79d39d9ebb594efd7b4a83eff418f368c33d8035c155a9b5d8c699fddd9abcb71";
    // The same signature by key A in DER, as openssl writes it: not the form taken.
    const char* const byAOverManifestDer = "3044022038361a27282cafe8a3fc5912ab298899beefff24a93855f99a47859e636296d80220139a5ce3b5d6a5177701f80c1f5870d4b5d4ef09567abf7db6e877c822c676ae";

    // Stops before the terminating null, which is not part of the signed bytes.
    juce::MemoryBlock bytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

    juce::MemoryBlock fromHex (const juce::String& hex)
    {
        juce::MemoryBlock block;
        block.loadFromHexString (hex);
        return block;
    }
}

// Blanks are forgiven around the text but not inside it, and the scheme may be in capitals.
// Everything else must be exact: scheme, alphabet, padding, length and the leading byte of an
// uncompressed point.
TEST (UpdateKey, ParsesOnlyTheTextThePublishingToolPrints)
{
    // The Base64 part after the colon, from which the cases build their damaged variants. An
    // uncompressed P-256 point has 1 + 32 + 32 = 65 bytes, which makes 88 characters with a single
    // "=" at the end. Putting "A" in its place fills the last group and gives 66 bytes.
    const auto point = juce::String (keyA).fromFirstOccurrenceOf (":", false, false);
    const struct { juce::String text; UpdateKey::State state; } cases[] = {
        { keyA, UpdateKey::State::usable },
        { juce::String ("  ") + keyA + "\r\n", UpdateKey::State::usable },   // blanks around, as a pasted value has
        { "ECDSA-P256:" + point, UpdateKey::State::usable },
        { point, UpdateKey::State::unusable },                               // no scheme
        { "ed25519:" + point, UpdateKey::State::unusable },
        { juce::String ("ecdsa-p256:") + "Avnr7c62mrClIjoE9wVUBEBeZrBz4pKft5ikqalrJuzq", UpdateKey::State::unusable },   // compressed
        { "ecdsa-p256:" + point.dropLastCharacters (1), UpdateKey::State::unusable },   // padding missing
        { "ecdsa-p256:" + point.replace ("=", "A"), UpdateKey::State::unusable },       // 66 bytes
        { "ecdsa-p256:" + point.substring (0, 40) + " " + point.substring (40), UpdateKey::State::unusable },
        { "ecdsa-p256:" + point.replace ("B", "F", false).replaceSection (0, 1, "F"), UpdateKey::State::unusable },   // not 0x04 first
        { "ecdsa-p256:" + point.replaceSection (10, 1, "*"), UpdateKey::State::unusable },
        { "ecdsa-p256:", UpdateKey::State::unusable },
        { "", UpdateKey::State::unusable },
        { "null", UpdateKey::State::unusable },
    };
    for (const auto& c : cases)
        EXPECT_EQ (UpdateKey::parse (c.text).state(), c.state) << '"' << c.text << '"';
}

// The states none and unusable must stay apart, or a damaged key would look like an installation
// without one. The text "null" shows the difference: parse calls it unusable, and only
// fromRegistryText takes it as none.
TEST (UpdateKey, OnlyAMissingRegistryValueMeansNoKey)
{
    EXPECT_EQ (UpdateKey::fromRegistryText ("null").state(), UpdateKey::State::none);   // the registry's default
    EXPECT_EQ (UpdateKey::fromRegistryText ("NULL").state(), UpdateKey::State::none);
    EXPECT_EQ (UpdateKey::fromRegistryText ("").state(), UpdateKey::State::unusable);   // present but empty: fails closed
    EXPECT_EQ (UpdateKey::fromRegistryText ("garbage").state(), UpdateKey::State::unusable);
    EXPECT_EQ (UpdateKey::fromRegistryText (keyA).state(), UpdateKey::State::usable);
    EXPECT_EQ (UpdateKey().state(), UpdateKey::State::none);
}

TEST (UpdateKey, VerifiesOnlyTheRightKeysSignatureOverTheExactBytes)
{
    auto changedByOneByte = bytes (manifestText);
    changedByOneByte[35] = static_cast<char> (changedByOneByte[35] ^ 1);   // stamp "5" becomes "4"
    // The signature is 64 bytes, r in bytes 0 to 31 and s in 32 to 63, so byte 40 damages s and
    // leaves r whole.
    auto flipped = fromHex (byAOverManifest);
    flipped[40] = static_cast<char> (flipped[40] ^ 0x80);
    const auto good = fromHex (byAOverManifest);

    // Each refused case departs from a good one in a single respect, so a failure points at the
    // rule that broke. The length must be exactly 64: 63 bytes, 65 bytes and the DER form are all
    // refused. The two accepted cases after the first show that the other document and the other
    // key work too, so the refusals are not down to bad test data.
    const struct { const char* what; const char* key; juce::MemoryBlock document, signature; bool verifies; } cases[] = {
        { "good", keyA, bytes (manifestText), good, true },
        { "good, the other document", keyA, bytes (updateText), fromHex (byAOverUpdate), true },
        { "missing (empty)", keyA, bytes (manifestText), {}, false },
        { "truncated", keyA, bytes (manifestText), juce::MemoryBlock (good.getData(), 63), false },
        { "a byte too long", keyA, bytes (manifestText), fromHex (juce::String (byAOverManifest) + "00"), false },
        { "DER instead of r, s", keyA, bytes (manifestText), fromHex (byAOverManifestDer), false },
        { "of the other document", keyA, bytes (manifestText), fromHex (byAOverUpdate), false },
        { "made with another key", keyA, bytes (manifestText), fromHex (byBOverManifest), false },
        { "document changed by one byte", keyA, changedByOneByte, good, false },
        { "signature changed by one bit", keyA, bytes (manifestText), flipped, false },
        { "all zero", keyA, bytes (manifestText), juce::MemoryBlock (64, true), false },
        { "the other key verifies its own", keyB, bytes (manifestText), fromHex (byBOverManifest), true },
        { "unusable key", "ecdsa-p256:AAAA", bytes (manifestText), good, false },
    };
    // A key text that does not parse still gives an object that can be asked, and it answers
    // false.
    for (const auto& c : cases)
        EXPECT_EQ (UpdateKey::parse (c.key).verifies (c.document, c.signature), c.verifies) << c.what;

    // No key verifies nothing either: whether documents need signatures is the caller's rule.
    EXPECT_FALSE (UpdateKey().verifies (bytes (manifestText), good));
}
