// Finds definitions by name and md5 without walking them all, so a lookup costs the
// same however large the database grows.
#pragma once

#include <juce_core/juce_core.h>
#include <cstdint>
#include <vector>

class DefinitionIndex
{
public:
    DefinitionIndex();

    void reserve (size_t definitions);

    static constexpr int none = -1;

    // Adds the next definition in document order, numbered from 0, by its element
    // name and md5 attribute as UTF-8 bytes.
    void add (const char* name, size_t nameBytes, const char* md5, size_t md5Bytes);
    void add (const juce::String& name, const juce::String& md5);

    // The number of the first definition in document order whose name equals name
    // and whose md5 equals md5, both ignoring case; none when no definition does.
    int findFirst (const juce::String& name, const juce::String& md5) const;
    bool contains (const juce::String& name, const juce::String& md5) const;
    // True when some definition's name equals name ignoring case.
    bool containsName (const juce::String& name) const;

    size_t size() const noexcept { return count; }

private:
    // Nearly every pair is a SHA-1 and an MD5 text; as the 36 bytes their hex digits
    // spell they are compared inside the table, one cache line per lookup. Any other
    // pair is found by a hash of its name and compared as text.
    static constexpr int nameBytes = 20, md5Bytes = 16, keyBytes = nameBytes + md5Bytes;
    static constexpr uint32_t noDefinition = 0xffffffffu;

    struct PackedSlot
    {
        uint8_t key[keyBytes];
        uint32_t definition = noDefinition;
    };

    struct TextSlot
    {
        uint64_t hash = 0;
        uint32_t definition = noDefinition;
        uint32_t text = 0;   // into texts
    };

    struct NameSlot
    {
        uint8_t name[nameBytes];
        uint32_t used = 0;
    };

    static bool pack (const juce::String& name, const juce::String& md5, uint8_t* key) noexcept;
    static uint64_t hashOfKey (const uint8_t* key) noexcept;
    static bool sameKey (const uint8_t* a, const uint8_t* b) noexcept;
    static uint64_t hashOfName (const juce::String& name) noexcept;

    uint32_t firstIndexOf (const juce::String& name, const juce::String& md5) const noexcept;

    template <typename Slot>
    static void place (std::vector<Slot>& table, const Slot& slot, uint64_t hash) noexcept;
    void growPacked (size_t wanted);
    void growText (size_t wanted);
    void growNames (size_t wanted);
    void addName (const uint8_t* name);

    // Slots hold definition numbers. Pairs that are not hex texts keep their text.
    std::vector<PackedSlot> packedTable;
    std::vector<TextSlot> textTable;
    std::vector<NameSlot> nameTable;   // every hex name once, for lookups by name alone
    std::vector<std::pair<juce::String, juce::String>> texts;
    size_t count = 0, packedCount = 0, textCount = 0, nameCount = 0;
};
