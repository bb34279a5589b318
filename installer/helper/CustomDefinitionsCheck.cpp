/*
 * Looks through a definitions file for an entry marked custom, answering unknown when the file
 * exists but fails to load.
 */
#include "installer/helper/CustomDefinitionsCheck.h"
#include "settings/XmlDocumentTree.h"

CustomDefinitionsCheck::Holds CustomDefinitionsCheck::check (const juce::File& file)
{
    if (! file.exists())
        return Holds::none;

    XmlDocumentTree definitions;
    if (! definitions.load (file))
        return Holds::unknown;

    // As the backup tool picks the definitions it saves.
    bool custom = false;
    definitions.forEachChildElement ([&] (int node)
    {
        // The flag latches: entries marked "TRUE" then "false" still give some.
        custom = custom || definitions.attribute (node, "custom").equalsIgnoreCase ("true");
    });
    return custom ? Holds::some : Holds::none;
}
