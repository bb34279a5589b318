/*
 * Turns registry text into one of three key states and checks signatures against the stored point.
 * Parsing starts from unusable and turns usable only after every check has passed, so a malformed
 * value never ends up as none, the state that takes documents unsigned.
 */
#include "updates/UpdateKey.h"
#include "settings/RegistryAccess.h"

#include <cstring>

UpdateKey UpdateKey::parse (const juce::String& text)
{
    UpdateKey key;
    key.keyState = State::unusable;

    const auto trimmed = text.trim();
    if (! trimmed.startsWithIgnoreCase (prefix))
        return key;
    const auto encoded = trimmed.substring ((int) std::strlen (prefix));

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, encoded))
        return key;
    // Exactly one text per key: what decodes must encode back to the same text.
    if (juce::Base64::toBase64 (decoded.getData(), decoded.getDataSize()) != encoded)
        return key;
    // One leading format byte plus the point. The size is tested first, so byte 0 of an empty
    // decode is never read.
    constexpr size_t uncompressedBytes = 1 + EcdsaP256::publicPointBytes;
    if (decoded.getDataSize() != uncompressedBytes || static_cast<const uint8_t*> (decoded.getData())[0] != 0x04)
        return key;

    std::memcpy (key.point, static_cast<const uint8_t*> (decoded.getData()) + 1, EcdsaP256::publicPointBytes);
    key.keyState = State::usable;
    return key;
}

UpdateKey UpdateKey::fromRegistryText (const juce::String& text)
{
    return text.equalsIgnoreCase ("null") ? UpdateKey() : parse (text);
}

UpdateKey UpdateKey::fromRegistry()
{
    return fromRegistryText (RegistryAccess::readString (registryPath, "null"));
}

bool UpdateKey::verifies (const juce::MemoryBlock& document, const juce::MemoryBlock& signature) const
{
    // The size test has to precede the copy below, which reads exactly signatureBytes bytes and
    // would run past the end of a shorter signature.
    if (keyState != State::usable || signature.getSize() != EcdsaP256::signatureBytes)
        return false;
    uint8_t signatureBytes[EcdsaP256::signatureBytes];
    std::memcpy (signatureBytes, signature.getData(), sizeof (signatureBytes));
    return EcdsaP256::verify (point, document.getData(), document.getSize(), signatureBytes);
}
