#include "settings/XmlFile.h"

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
    return temporary.overwriteTargetFileWithTemporary();
}
