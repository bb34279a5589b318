// Reading and writing the program's XML data files. Every XML text the program
// parses goes through here: a document nested too deeply for JUCE's recursive parser
// (see XmlGrammar) is treated as one that does not parse.
#pragma once

#include <juce_core/juce_core.h>
#include <memory>

namespace XmlFile
{
    // The document element of the file with a full parse, or null when the file
    // is missing or not well-formed. The document element's name is never examined.
    std::unique_ptr<juce::XmlElement> read (const juce::File& file);
    // The same for a text, e.g. a document fetched over HTTP.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    // The file's text as JUCE's XmlDocument takes it: UTF-8 (a byte-order mark
    // skipped) or UTF-16 converted, zero-terminated; null when JUCE would see no text.
    // The text lies in one of the two holders.
    const char* loadText (const juce::File& file, juce::MemoryBlock& bytes, juce::String& converted);
    // The same for bytes already read, e.g. a document fetched over HTTP.
    const char* textOf (juce::MemoryBlock& bytes, juce::String& converted);

    // Writes the whole element with an empty DTD and the encoding "UTF-8". The
    // text goes to a temporary file beside the target which then replaces it, so a
    // failed or interrupted write leaves the old file whole. A file with a companion
    // (CompanionSave) is rewritten in place through it instead.
    bool write (const juce::XmlElement& root, const juce::File& file);
    // The same for text already laid out.
    bool write (const void* data, size_t size, const juce::File& file);

    // Before a file that did not parse is first written over: copies it beside itself
    // as "<name>.unreadable-<yyyymmdd-hhmmss>" (local time) under a name no earlier
    // copy has. False when no copy could be made.
    bool keepUnreadableCopy (const juce::File& file);
}
