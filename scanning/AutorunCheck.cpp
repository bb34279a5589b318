#include "scanning/AutorunCheck.h"
#include "scanning/EngineRegistry.h"
#include "scanning/FileDigest.h"
#include "scanning/FileVerdict.h"
#include "scanning/VerdictPrompts.h"
#include "platform/IniFiles.h"
#include "platform/Sound.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include <windows.h>

namespace
{
    struct AutorunEntry
    {
        const char* key;
        const char* nameInPrompt;
    };

    const AutorunEntry autorunEntries[] = {
        { "open",                  "open key" },
        { "shell\\open\\Command",    "shell menu open key" },
        { "shell\\explore\\Command", "shell menu explore key" },
    };

    constexpr int valueBufferSize = 260;

    juce::String programMessage (const juce::String& driveRoot, const juce::String& value,
                                 const AutorunEntry& entry)
    {
        return "Kestrix has detected following autorun program on your " + driveRoot + " drive!\n\n"
             + driveRoot + value
             + "\n\nIt linked with " + entry.nameInPrompt
             + " of autorun.inf file. It is recomended to treat above file as a virus. Do you want to treat it as virus?";
    }

    juce::String fullPathOf (const juce::String& path)
    {
        wchar_t buffer[32768];
        const auto length = GetFullPathNameW (path.toWideCharPointer(), 32768, buffer, nullptr);
        return length > 0 && length < 32768 ? juce::String (buffer) : juce::String();
    }

    // The autorun file is the drive's own: a value that climbs out of the scanned
    // folder ("..\..\Windows\explorer.exe") must not make a program elsewhere a
    // definition, which later scans would then delete.
    bool liesWithin (const juce::String& candidatePath, const juce::String& root)
    {
        const auto candidate = fullPathOf (candidatePath);
        auto folder = fullPathOf (root);
        if (candidate.isEmpty() || folder.isEmpty())
            return false;
        if (! folder.endsWithChar ('\\'))
            folder += "\\";
        return candidate.startsWithIgnoreCase (folder);
    }

    bool isExaminable (const juce::File& candidate)
    {
        const auto size = candidate.getSize();
        return size > 0 && size < firstUndigestedFileSize && candidate.existsAsFile();
    }
}

void inspectAutorun (EngineRegistry& engines, const juce::String& driveRoot)
{
    const EngineRegistry::VerdictLock lock;

    auto& settings = engines.getSettings();
    auto& definitions = engines.getDefinitions();
    const auto autorunPath = driveRoot + "autorun.inf";

    if (! juce::File (autorunPath).existsAsFile())
        return;

    for (const auto& entry : autorunEntries)
    {
        const auto value = IniFiles::readString (autorunPath, "autorun", entry.key, "null", valueBufferSize);
        const auto candidatePath = driveRoot + value;
        if (! liesWithin (candidatePath, driveRoot) || ! isExaminable (juce::File (candidatePath)))
            continue;

        const auto digests = getFileDigests (candidatePath);
        if (digests.sha1.equalsIgnoreCase ("NULL"))
            return;   // an unreadable program ends the inspection, autorun.inf untouched

        if (definitions.containsDefinition (digests.sha1, digests.md5))
            continue;

        if (settings.beep)
            Sound::detectionBeeps();

        if (settings.silent_mode
             || VerdictPrompts::askYesNo ("Autorun File Found!", programMessage (driveRoot, value, entry)))
            definitions.addDefinition (digests.sha1, digests.md5, "virus", true);
    }

    if (settings.silent_mode)
    {
        deleteInfectedFile (autorunPath);   // silent: a failure is not shown
        return;
    }

    if (VerdictPrompts::askYesNo ("Autorun.inf File Found!",
                                  "Kestrix has detected autorun.inf file on your " + driveRoot
                                      + " drive!\n It is recomended to delete that file. Do you want to delete it?"))
        if (! deleteInfectedFile (autorunPath))
            VerdictPrompts::showError ("Cannot remove " + autorunPath);
}
