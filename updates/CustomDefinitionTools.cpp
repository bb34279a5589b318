#include "updates/CustomDefinitionTools.h"
#include "scanning/FileDigest.h"
#include "settings/CompactXmlTree.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"
#include "settings/SaveFailureText.h"
#include "settings/XmlFile.h"
#include "updates/DefinitionMerge.h"
#include "updates/XmlDocumentTree.h"

#include <set>

namespace
{
    struct DialogKind
    {
        int browserFlags;
        const char* wildcard;
        const char* description;
        const char* title;
        const char* instructions;
    };

    constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // The browser's own overwrite warning would ask about the chosen name, not the one
    // written (".cdef" appended): the backup tool asks about that itself.
    constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles;

    const DialogKind addDialog { openFlags, "*.*", "virus files", "Browse the virus file",
                                 "Please choose the path to virus file..." };
    const DialogKind backupDialog { saveFlags, "*.cdef", "backup files", "Save custom definitions",
                                    "Please choose a path to save custom definitions..." };
    const DialogKind loadDialog { openFlags, "*.cdef", "backup files", "Load custom definitions",
                                  "Please choose a path to load custom definitions..." };

    // The chosen file, or none when the dialog was dismissed.
    juce::File chooseFile (const DialogKind& kind, const juce::File& initial = {})
    {
        juce::WildcardFileFilter filter (kind.wildcard, "*", kind.description);
        juce::FileBrowserComponent browser (kind.browserFlags, initial, &filter, nullptr);
        const bool warnAboutOverwriting = (kind.browserFlags & juce::FileBrowserComponent::warnAboutOverwriting) != 0;
        juce::FileChooserDialogBox dialog (kind.title, kind.instructions, browser, warnAboutOverwriting, juce::Colours::whitesmoke);
        if (! dialog.show())
            return {};
        return browser.getSelectedFile (0);
    }

    void tell (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBox (icon, title, message, "OK");
    }

    void error (const juce::String& message) { tell (juce::MessageBoxIconType::WarningIcon, "Error", message); }

    // Nothing is reported as stored before the file holds it.
    bool saved (DefinitionDatabase& database)
    {
        if (database.saveUnsaved())
            return true;
        error (SaveFailureText::definitions (database.getFile()));
        return false;
    }
}

void addVirusFileDefinition()
{
    if (! juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Warning",
                                              "You are going to change the Kestrix definition database! \n"
                                              "Incorrect use of this tool may cause deletion of your valuable files. "
                                              "Are you sure you want to continue?",
                                              "Yes", "No"))
        return;

    const auto file = chooseFile (addDialog);
    if (file == juce::File())
        return;

    const auto size = file.getSize();   // 0 for a file that does not exist
    if (size <= 0)
        return error ("Selected file is empty!");
    if (size > CustomDefinitionLimits::largestFile)
        return error ("Selected file size is bigger than regular virus file!");

    const auto path = file.getFullPathName();
    const auto sha1 = getFileSha1 (path);
    const auto md5 = getFileMd5 (path);
    if (sha1.equalsIgnoreCase ("NULL"))
        return error ("File read error!");

    auto* database = DefinitionDatabase::getInstance();
    // One whose earlier write failed is in memory only: it is saved now, as if new.
    if (database->containsDefinition (sha1, md5) && database->isSaved (sha1, md5))
        return error ("Definition already exists!");

    database->addDefinition (sha1, md5, "virus", true);
    if (! saved (*database))
        return;
    tell (juce::MessageBoxIconType::InfoIcon, "Sucess", "Definition successfully updated!");
}

void backupCustomDefinitions()
{
    // From the file as the last completed addition saved it, not from memory.
    XmlDocumentTree definitions;
    definitions.load (ConfigStore::getInstance()->getFolderFile ("definitions.xml"));

    CompactXmlTree backup;
    backup.makeRoot ("backup");
    int count = 0;
    definitions.forEachChildElement ([&] (int node)
    {
        if (! definitions.attribute (node, "custom").equalsIgnoreCase ("true"))
            return;
        backup.appendElement (backup.root(), definitions.nameOf (node),
                              { { "md5", definitions.attribute (node, "md5") },
                                { "risk", definitions.attribute (node, "risk") } });
        ++count;
    });

    if (count == 0)
        return tell (juce::MessageBoxIconType::InfoIcon, "Information", "Currently you dont have any custom definitions!");

    // Always appended, also to a name that ends in ".cdef" already. The question is
    // about that name; "No" goes back to the dialog.
    juce::File target;
    for (juce::File chosen;;)
    {
        chosen = chooseFile (backupDialog, chosen);
        if (chosen == juce::File())
            return;
        target = BackupTarget::of (chosen);
        if (! target.exists()
            || juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "File already exists",
                                                   "There's already a file called: " + target.getFullPathName()
                                                       + "\n\nAre you sure you want to replace it?",
                                                   "Yes", "No"))
            break;
    }
    const auto text = backup.writeDocument();
    if (! XmlFile::write (text.data(), text.size(), target))
        return error ("failed to create backup!");

    tell (juce::MessageBoxIconType::InfoIcon, "Success", juce::String (count) + " custom definitions were backup successfully!");
}

void loadCustomDefinitions()
{
    const auto chosen = chooseFile (loadDialog);
    if (chosen == juce::File())
        return;

    // A file that cannot be read or parsed holds no entries.
    XmlDocumentTree backup;
    backup.load (chosen);
    const auto never = [] { return false; };
    auto& database = *DefinitionDatabase::getInstance();
    const auto entries = DefinitionMerge::entriesOf (backup, never);
    // Entries an earlier failed save left in memory only are stored by this load:
    // they count as received, each once.
    std::set<juce::String> unsavedBefore;
    for (const auto& entry : entries)
        if (database.containsDefinition (entry.name, entry.md5) && ! database.isSaved (entry.name, entry.md5))
            unsavedBefore.insert ((entry.name + "/" + entry.md5).toUpperCase());
    const auto merged = DefinitionMerge::merge (database, entries, true, never);
    if (! saved (database))
        return;
    const auto received = merged.added + (int) unsavedBefore.size();

    if (received > 0)
        tell (juce::MessageBoxIconType::InfoIcon, "Information", juce::String (received) + " new definition(s) recieved!");
    else
        tell (juce::MessageBoxIconType::WarningIcon, "Warning", "Selected file does not contain new definitions!");
}
