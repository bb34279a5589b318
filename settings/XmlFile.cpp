#include "settings/XmlFile.h"

#include <windows.h>

std::unique_ptr<juce::XmlElement> XmlFile::read (const juce::File& file)
{
    juce::XmlDocument document (file);
    return document.getDocumentElement();
}

bool XmlFile::write (const juce::XmlElement& root, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";

    // Putting a file in a folder's place would lose what the folder holds.
    if (file.isDirectory())
        return false;

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        root.writeTo (out, format);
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
