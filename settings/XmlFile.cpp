#include "settings/XmlFile.h"
#include "settings/BytesSource.h"
#include "settings/CompanionSave.h"
#include "settings/XmlGrammar.h"

#include <windows.h>

namespace
{
    bool isShallowEnough (juce::CharPointer_UTF8 text)
    {
        // JUCE's parser recurses without limit; it sees only documents measured first.
        return XmlGrammar::read (text, nullptr) == XmlGrammar::Outcome::parsed;
    }
}

// As XmlDocument::getDocumentElement reads a file.
const char* XmlFile::loadText (const juce::File& file, juce::MemoryBlock& bytes, juce::String& converted)
{
    bytes.reset();
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return nullptr;
    return textOf (bytes, converted);
}

const char* XmlFile::textOf (juce::MemoryBlock& bytes, juce::String& converted)
{
    if (bytes.getSize() <= 2)
        return nullptr;

    bytes.append ("", 1);
    const auto* text = static_cast<const char*> (bytes.getData());

    if (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (text) || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (text))
    {
        converted = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
        bytes.reset();
        return converted.toRawUTF8();
    }

    if (juce::CharPointer_UTF8::isByteOrderMark (text))
        text += 3;
    return text;
}

std::unique_ptr<juce::XmlElement> XmlFile::read (const juce::File& file)
{
    juce::MemoryBlock bytes;
    juce::String converted;
    const auto* text = loadText (file, bytes, converted);
    if (text == nullptr || ! isShallowEnough (juce::CharPointer_UTF8 (text)))
        return {};

    if (converted.isNotEmpty())
        return juce::XmlDocument (converted).getDocumentElement();

    juce::XmlDocument document (juce::String {});
    document.setInputSource (new BytesSource (bytes.getData(), bytes.getSize() - 1));   // without the added zero
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> XmlFile::parse (const juce::String& text)
{
    if (! isShallowEnough (text.getCharPointer()))
        return {};
    return juce::XmlDocument (text).getDocumentElement();
}

bool XmlFile::write (const juce::XmlElement& root, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";

    juce::MemoryOutputStream text;
    root.writeTo (text, format);
    return write (text.getData(), text.getDataSize(), file);
}

bool XmlFile::write (const void* data, size_t size, const juce::File& file)
{
    // Putting a file in a folder's place would lose what the folder holds.
    if (file == juce::File() || file.isDirectory())
        return false;

    // A file the installer made writable in a folder that is not: it is rewritten
    // where it is, which keeps its rights (a replacement would carry the folder's).
    if (CompanionSave::isSetUpFor (file))
        return CompanionSave::write (data, size, file);

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        out.write (data, size);
        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // One rename replaces the target whole or leaves it as it was. ReplaceFile (what
    // TemporaryFile uses) moves the old file aside first, and under Wine leaves that
    // backup behind when it fails and moves a folder aside to take its place.
    // A few attempts ride out a scanner or indexer holding the file for a moment.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep (100);
        if (MoveFileExW (temporary.getFile().getFullPathName().toWideCharPointer(),
                         file.getFullPathName().toWideCharPointer(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
    }
    return false;   // the temporary file goes when `temporary` does
}

bool XmlFile::keepUnreadableCopy (const juce::File& file)
{
    const auto stem = file.getFullPathName() + ".unreadable-"
                      + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

    for (int n = 1; n < 1000; ++n)
    {
        const auto copy = n == 1 ? stem : stem + "-" + juce::String (n);
        if (CopyFileW (file.getFullPathName().toWideCharPointer(), copy.toWideCharPointer(), TRUE))
            return true;
        const auto error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

namespace
{
    bool parses (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        juce::String converted;
        const auto* text = XmlFile::loadText (file, bytes, converted);
        return text != nullptr && XmlGrammar::read (juce::CharPointer_UTF8 (text), nullptr) == XmlGrammar::Outcome::parsed;
    }
}

bool XmlFile::recoverInterruptedSave (const juce::File& file)
{
    if (! file.existsAsFile() || CompanionSave::companionOf (file).getSize() == 0)
        return false;
    if (parses (file) || ! parses (CompanionSave::companionOf (file)))
        return false;
    return CompanionSave::restoreFromCompanion (file);
}
