// The key an installation verifies its update documents with: the registry value
// "ukey" beside "uurl", set by the installer, never by the server. Its text is what
// scripts/publish-definitions.py prints: "ecdsa-p256:" and the public point in
// uncompressed form (0x04, X, Y) as standard base64 with padding.
#pragma once

#include "platform/EcdsaP256.h"
#include <juce_core/juce_core.h>

class UpdateKey
{
public:
    enum class State
    {
        none,       // no value: documents are taken unsigned
        usable,
        unusable    // a value that does not parse: it verifies nothing
    };

    static constexpr const char* registryPath = "HKEY_LOCAL_MACHINE\\Software\\Kestrix\\ukey";
    static constexpr const char* prefix = "ecdsa-p256:";
    // The name of a document's detached signature: the document's own name and this.
    static constexpr const char* signatureSuffix = ".sig";

    UpdateKey() = default;   // none

    // Blanks around the text are ignored; anything else that is not exactly the form
    // above (a compressed point, base64 without its padding or with blanks inside)
    // makes an unusable key.
    static UpdateKey parse (const juce::String& text);
    // The registry's "null" (the value is missing) gives none.
    static UpdateKey fromRegistryText (const juce::String& text);
    static UpdateKey fromRegistry();

    State state() const noexcept { return keyState; }

    // True only for a usable key and a signature (the 64 bytes r, s) over exactly
    // these bytes.
    bool verifies (const juce::MemoryBlock& document, const juce::MemoryBlock& signature) const;

private:
    State keyState = State::none;
    uint8_t point[EcdsaP256::publicPointBytes] {};
};
