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

    // Adds the next definition element in document order. The index keeps the
    // pointer; the element's name and md5 attribute must not change afterwards.
    void add (juce::XmlElement* definition);

    // The first definition in document order whose element name equals name and
    // whose md5 attribute equals md5, both ignoring case; null when none does.
    juce::XmlElement* findFirst (const juce::String& name, const juce::String& md5) const;
    bool contains (const juce::String& name, const juce::String& md5) const;
    // True when some definition's element name equals name ignoring case, whatever its md5.
    bool containsName (const juce::String& name) const;

    size_t size() const noexcept { return definitions.size(); }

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
    };

    // The names of the packed pairs once each, for lookups by name alone.
    struct NameSlot
    {
        uint8_t name[nameBytes];
        uint32_t definition = noDefinition;
    };

    static bool pack (const juce::String& name, const juce::String& md5, uint8_t* key) noexcept;
    static uint64_t hashOfKey (const uint8_t* key) noexcept;
    static uint64_t hashOfPackedName (const uint8_t* name) noexcept;
    bool containsPackedName (const uint8_t* name) const noexcept;
    static bool sameKey (const uint8_t* a, const uint8_t* b) noexcept;
    static uint64_t hashOfName (const juce::String& name) noexcept;

    uint32_t firstIndexOf (const juce::String& name, const juce::String& md5) const noexcept;

    template <typename Slot>
    static void place (std::vector<Slot>& table, const Slot& slot, uint64_t hash) noexcept;
    void growPacked (size_t wanted);
    void growText (size_t wanted);
    void growNames (size_t wanted);

    std::vector<juce::XmlElement*> definitions;   // document order; slots hold indices into it
    std::vector<PackedSlot> packedTable;
    std::vector<TextSlot> textTable;
    std::vector<NameSlot> nameTable;
    size_t packedCount = 0, textCount = 0, nameCount = 0;
};
