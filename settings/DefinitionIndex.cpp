/*
 * Finds whether a name and md5 pair, or a name alone, is known, and the number of the first
 * matching definition, through three hash tables with linear probing. add() numbers definitions as
 * they come: a pair of full-length hex texts goes as bytes into packedTable, any other pair as
 * strings into texts with a slot in textTable. A hex name also goes into nameTable, whichever way
 * its pair went. Lookups make the same split, so each searches one table. There is no locking
 * here: DefinitionDatabase holds its own lock around lookups, and builds the index anew after a
 * removal.
 */
#include "settings/DefinitionIndex.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace
{
    // Digit values of hex characters, -1 for every other byte.
    struct HexDigits
    {
        int8_t value[256];

        constexpr HexDigits() : value()
        {
            for (int c = 0; c < 256; ++c)
                value[c] = (int8_t) (c >= '0' && c <= '9' ? c - '0'
                                   : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        }
    };
    constexpr HexDigits hexDigits;

    // Exactly 2 * byteCount hex digits.
    bool packHex (const char* text, size_t size, int byteCount, uint8_t* out) noexcept
    {
        if (size != (size_t) byteCount * 2)
            return false;
        // Plain char may be signed, and a byte from 0x80 up would then index before the table.
        const auto* p = reinterpret_cast<const uint8_t*> (text);
        for (int i = 0; i < byteCount; ++i, p += 2)
        {
            const int high = hexDigits.value[p[0]];
            const int low = hexDigits.value[p[1]];
            if (high < 0 || low < 0)
                return false;
            // "4a" and "4A" both give (4 << 4) | 10 = 0x4A. A bad digit further on leaves out
            // partly written, so its bytes count only after true is returned.
            out[i] = (uint8_t) ((high << 4) | low);
        }
        return true;
    }

    bool packHex (const juce::String& text, int byteCount, uint8_t* out) noexcept
    {
        return packHex (text.toRawUTF8(), text.getNumBytesAsUTF8(), byteCount, out);
    }

    uint64_t mix (uint64_t h) noexcept
    {
        // Slots are chosen by the low bits of a hash, and multiplying carries only upwards; the
        // shifts bring the high bits down so that they count too.
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        return h;
    }

    // Tables stay at most half full, so probe runs stay short.
    size_t tableSizeFor (size_t entries) noexcept
    {
        // Sizes are powers of two, so size - 1 serves as the probe mask. 8 entries fit in 16
        // slots; 9 need 18 and get 32.
        size_t size = 16;
        while (size < entries * 2)
            size *= 2;
        return size;
    }
}

DefinitionIndex::DefinitionIndex()
    : packedTable (tableSizeFor (0)), textTable (tableSizeFor (0)), nameTable (tableSizeFor (0))
{
}

void DefinitionIndex::reserve (size_t definitions)
{
    // textTable is left to grow on demand, as few or no pairs may need it.
    growPacked (definitions);
    growNames (definitions);
}

// Two hex texts are equal ignoring case exactly when their digit values are, and a
// hex text never equals one that is not; so a pair that packs only ever needs
// comparing with pairs that pack, and those compare as bytes.
bool DefinitionIndex::pack (const juce::String& name, const juce::String& md5, uint8_t* key) noexcept
{
    return packHex (name, nameBytes, key) && packHex (md5, md5Bytes, key + nameBytes);
}

// All of the key goes in: names made by other tools need not be evenly spread.
uint64_t DefinitionIndex::hashOfKey (const uint8_t* key) noexcept
{
    // The zeroed tail makes the last word well defined when keyBytes is no multiple of 8.
    uint64_t words[(keyBytes + 7) / 8] = {};
    std::memcpy (words, key, keyBytes);
    uint64_t h = 0x9E3779B97F4A7C15ull;
    for (auto word : words)
        h = mix (h ^ word);
    return h;
}

bool DefinitionIndex::sameKey (const uint8_t* a, const uint8_t* b) noexcept
{
    uint64_t x[(keyBytes + 7) / 8] = {}, y[(keyBytes + 7) / 8] = {};
    std::memcpy (x, a, keyBytes);
    std::memcpy (y, b, keyBytes);
    uint64_t difference = 0;
    for (size_t i = 0; i < std::size (x); ++i)
        difference |= x[i] ^ y[i];
    return difference == 0;
}

// Upper-cased as JUCE's case-insensitive comparison does it, character by character,
// so names that compare equal hash alike.
uint64_t DefinitionIndex::hashOfName (const juce::String& name) noexcept
{
    // Only the name is hashed, not the md5, so containsName can search the same table without
    // knowing an md5.
    uint64_t h = 14695981039346656037ull;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        h = (h ^ (uint64_t) juce::CharacterFunctions::toUpperCase (p.getAndAdvance())) * 1099511628211ull;
    return mix (h);
}

// Needs a free slot, or the loop would not end; callers grow the table first. Nothing is checked
// for duplicates: a pair added twice takes two slots, and firstIndexOf chooses between them.
template <typename Slot>
void DefinitionIndex::place (std::vector<Slot>& table, const Slot& slot, uint64_t hash) noexcept
{
    const auto mask = table.size() - 1;
    auto i = (size_t) hash & mask;
    while (table[i].definition != noDefinition)
        i = (i + 1) & mask;
    table[i] = slot;
}

void DefinitionIndex::growPacked (size_t wanted)
{
    const auto size = tableSizeFor (wanted);
    if (size <= packedTable.size())
        return;
    // A slot's position depends on the mask, so each one is placed again in the larger table.
    // Tables never shrink.
    auto old = std::exchange (packedTable, std::vector<PackedSlot> (size));
    for (auto& slot : old)
        if (slot.definition != noDefinition)
            place (packedTable, slot, hashOfKey (slot.key));
}

void DefinitionIndex::growText (size_t wanted)
{
    const auto size = tableSizeFor (wanted);
    if (size <= textTable.size())
        return;
    auto old = std::exchange (textTable, std::vector<TextSlot> (size));
    // The stored hash spares reading the strings again.
    for (auto& slot : old)
        if (slot.definition != noDefinition)
            place (textTable, slot, slot.hash);
}

void DefinitionIndex::growNames (size_t wanted)
{
    const auto size = tableSizeFor (wanted);
    if (size <= nameTable.size())
        return;
    auto old = std::exchange (nameTable, std::vector<NameSlot> (size));
    // addName counts each name again as it goes back in. Its own call to growNames returns at
    // once, the table being large enough by now.
    nameCount = 0;
    for (auto& slot : old)
        if (slot.used != 0)
            addName (slot.name);
}

void DefinitionIndex::addName (const uint8_t* name)
{
    // Hashed as a whole key with zeros where the md5 would be; containsName pads the same way, or
    // it would start at another slot.
    uint8_t key[keyBytes] = {};
    std::memcpy (key, name, nameBytes);
    const auto mask = nameTable.size() - 1;
    auto i = (size_t) hashOfKey (key) & mask;
    for (; nameTable[i].used != 0; i = (i + 1) & mask)
        if (std::memcmp (nameTable[i].name, name, nameBytes) == 0)
            return;   // each name once

    std::memcpy (nameTable[i].name, name, nameBytes);
    nameTable[i].used = 1;
    // Growing after the insertion is enough: a table at most half full had room for this name.
    growNames (++nameCount);
}

void DefinitionIndex::add (const juce::String& name, const juce::String& md5)
{
    add (name.toRawUTF8(), name.getNumBytesAsUTF8(), md5.toRawUTF8(), md5.getNumBytesAsUTF8());
}

void DefinitionIndex::add (const char* name, size_t nameSize, const char* md5, size_t md5Size)
{
    // Counts duplicates too, so the number is the definition's position in order of addition,
    // which DefinitionDatabase uses to subscript its own list.
    const auto index = (uint32_t) count++;

    PackedSlot packed;
    packed.definition = index;
    const bool hexName = packHex (name, nameSize, nameBytes, packed.key);
    if (hexName)
        addName (packed.key);

    // The md5 bytes follow the name's, the layout pack() gives a lookup. A missing md5 arrives
    // with size 0, fails here and goes to the texts.
    if (hexName && packHex (md5, md5Size, md5Bytes, packed.key + nameBytes))
    {
        growPacked (++packedCount);
        place (packedTable, packed, hashOfKey (packed.key));
    }
    else
    {
        texts.emplace_back (juce::String (juce::CharPointer_UTF8 (name), juce::CharPointer_UTF8 (name + nameSize)),
                            juce::String (juce::CharPointer_UTF8 (md5), juce::CharPointer_UTF8 (md5 + md5Size)));
        growText (++textCount);
        // The slot holds a position in texts, not a pointer, as the vector may move its strings
        // when it grows.
        const TextSlot text { hashOfName (texts.back().first), index, (uint32_t) (texts.size() - 1) };
        place (textTable, text, text.hash);
    }
}

bool DefinitionIndex::containsName (const juce::String& name) const
{
    uint8_t key[keyBytes] = {};
    if (packHex (name, nameBytes, key))
    {
        const auto mask = nameTable.size() - 1;
        for (auto i = (size_t) hashOfKey (key) & mask; nameTable[i].used != 0; i = (i + 1) & mask)
            if (std::memcmp (nameTable[i].name, key, nameBytes) == 0)
                return true;
        return false;   // a hex text equals no other text ignoring case
    }

    const auto hash = hashOfName (name);
    const auto mask = textTable.size() - 1;
    for (auto i = (size_t) hash & mask; textTable[i].definition != noDefinition; i = (i + 1) & mask)
        if (textTable[i].hash == hash && texts[textTable[i].text].first.equalsIgnoreCase (name))
            return true;
    return false;
}

// Every slot of the probe run is looked at and the lowest index wins, so the first
// definition in document order is found whatever order the slots were placed in.
uint32_t DefinitionIndex::firstIndexOf (const juce::String& name, const juce::String& md5) const noexcept
{
    // Serves as "nothing found yet" and must compare greater than every real index, or no match
    // would be taken.
    uint32_t best = noDefinition;
    uint8_t wanted[keyBytes];

    if (pack (name, md5, wanted))
    {
        const auto mask = packedTable.size() - 1;
        for (auto i = (size_t) hashOfKey (wanted) & mask; packedTable[i].definition != noDefinition; i = (i + 1) & mask)
            if (packedTable[i].definition < best && sameKey (packedTable[i].key, wanted))
                best = packedTable[i].definition;
    }
    else
    {
        const auto hash = hashOfName (name);
        const auto mask = textTable.size() - 1;
        for (auto i = (size_t) hash & mask; textTable[i].definition != noDefinition; i = (i + 1) & mask)
        {
            const auto& slot = textTable[i];
            // The cheap tests come first; strings are compared only for a slot with the same hash
            // that could still lower the result.
            if (slot.hash != hash || slot.definition >= best)
                continue;
            const auto& [storedName, storedMd5] = texts[slot.text];
            if (storedName.equalsIgnoreCase (name) && storedMd5.compareIgnoreCase (md5) == 0)
                best = slot.definition;
        }
    }

    return best;
}

int DefinitionIndex::findFirst (const juce::String& name, const juce::String& md5) const
{
    const auto first = firstIndexOf (name, md5);
    return first == noDefinition ? none : (int) first;
}

// Without reading the element list: one cache line for nearly every lookup.
bool DefinitionIndex::contains (const juce::String& name, const juce::String& md5) const
{
    return firstIndexOf (name, md5) != noDefinition;
}
