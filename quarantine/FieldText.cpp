/*
 * Turns text into a field free of raw tabs and line breaks, and back, so that callers can split on
 * those characters. Text with nothing to change is passed through as it is.
 */
#include "quarantine/FieldText.h"

juce::String FieldText::escape (const juce::String& text)
{
    if (! text.containsAnyOf ("\\\t\n\r"))
        return text;

    juce::String out;
    out.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    // The backslash must be escaped too: E:\temp is written E:\\temp, as otherwise its \t would
    // read back as a tab.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\\': out << "\\\\"; break;
            case '\t': out << "\\t"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            default:   out << juce::String::charToString (c); break;
        }
    }
    return out;
}

bool FieldText::unescape (const juce::String& field, juce::String& text)
{
    if (! field.containsChar ('\\'))
    {
        text = field;
        return true;
    }

    juce::String out;
    out.preallocateBytes (field.getNumBytesAsUTF8());
    for (auto p = field.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c != '\\')
        {
            out << juce::String::charToString (c);
            continue;
        }
        if (p.isEmpty())
            return false;   // a backslash at the end
        switch (p.getAndAdvance())
        {
            case '\\': out << "\\"; break;
            case 't':  out << "\t"; break;
            case 'n':  out << "\n"; break;
            case 'r':  out << "\r"; break;
            default:   return false;
        }
    }
    // Assigned only on success, so text keeps its old value when false is returned.
    text = out;
    return true;
}
