/*
 * Carries out the user's choice for one history row: restore its quarantined file or delete the
 * copy for good. Both acts first look the row's item up in the store, then talk to the user
 * through Dialogs, and write a history event only once the store or the restore has reported
 * success. A restore that succeeds goes on to the custom definition that may have taken the file.
 * The four collaborators are held by reference and must outlive this object.
 */
#include "panels/HistoryActions.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineRestore.h"
#include "quarantine/QuarantineStore.h"
#include "settings/DefinitionDatabase.h"
#include "settings/SaveFailureText.h"

using Kind = HistoryActions::Dialogs::Kind;

HistoryActions::HistoryActions (QuarantineStore& storeToUse, DetectionHistory& historyToUse,
                                DefinitionDatabase& definitionsToUse, Dialogs& dialogsToUse)
    : store (storeToUse), history (historyToUse), definitions (definitionsToUse), dialogs (dialogsToUse)
{
}

// A path with no backslash comes back whole, here and in folderOf. "C:\Games\run.exe" gives
// "run.exe" here and "C:\Games" there.
juce::String HistoryActions::fileNameOf (const juce::String& path)
{
    return path.fromLastOccurrenceOf ("\\", false, false);
}

juce::String HistoryActions::folderOf (const juce::String& path)
{
    return path.upToLastOccurrenceOf ("\\", false, false);
}

// A row without a quarantine id is answered at once, so the store is never searched for an empty
// id.
bool HistoryActions::findItem (const DetectionEvent& row, QuarantineItem& item) const
{
    return row.quarantineId.isNotEmpty() && store.find (row.quarantineId, item);
}

// Tells the user about a missing copy itself, so callers just return Result::failed without a
// second message.
bool HistoryActions::itemOrError (const DetectionEvent& row, QuarantineItem& item)
{
    if (findItem (row, item))
        return true;
    dialogs.tell (Kind::error, "Error", "The quarantined copy of this file is no longer in the quarantine.");
    return false;
}

// The path is passed separately because a restored file may have gone to another folder than
// item.originalPath. The facts and the id come from the item, which ties the new event to the same
// quarantined copy.
void HistoryActions::record (DetectionEvent::Action action, const QuarantineItem& item, const juce::String& path)
{
    DetectionEvent event;
    event.timeMs = juce::Time::currentTimeMillis();
    event.action = action;
    event.how = DetectionEvent::How::user;
    event.path = path;
    event.facts() = item.facts();
    event.quarantineId = item.id;
    history.record (std::move (event));
}

HistoryActions::Result HistoryActions::restore (const DetectionEvent& row)
{
    QuarantineItem item;
    if (! itemOrError (row, item))
        return Result::failed;

    // The name is taken from the original path once and kept for every later try, so a file
    // restored elsewhere keeps its name.
    const auto name = fileNameOf (item.originalPath);
    auto outcome = QuarantineRestore::restore (store, item);
    auto target = item.originalPath;

    // The original place is taken or gone: another folder, as often as the user
    // picks one where the name is taken too. Nothing is ever written over.
    const juce::File originalFolder (folderOf (item.originalPath));
    // Where the folder chooser first opens: the original folder if it still exists, otherwise the
    // user's documents.
    auto folder = originalFolder.isDirectory() ? originalFolder
                                               : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Only these two outcomes can be cured by another folder; any other ends the loop. If
    // C:\Games\a.exe is taken and the user picks D:\Tools, the target becomes D:\Tools\a.exe, and
    // if that is taken too, the next question names it.
    while (outcome == QuarantineRestore::Outcome::pathTaken || outcome == QuarantineRestore::Outcome::driveMissing)
    {
        const bool taken = outcome == QuarantineRestore::Outcome::pathTaken;
        const auto question = taken
            ? "There's already a file called:\n" + target + "\n\nIt will not be replaced. "
            : "The folder the file was taken from is not there (its drive may be missing):\n" + folderOf (target) + "\n\n";
        if (! dialogs.ask (Kind::information, taken ? "File already exists" : "Folder not found",
                           question + "Do you want to restore the file into another folder?"))
            return Result::declined;

        const auto chosen = dialogs.chooseFolder (folder);
        // Dismissing the chooser counts as a "No": the restore ends as declined, with no error
        // shown and nothing recorded.
        if (chosen == juce::File())
            return Result::declined;
        // The next chooser, if one is needed, opens in the folder picked last.
        folder = chosen;
        target = chosen.getChildFile (name).getFullPathName();
        outcome = QuarantineRestore::restoreInto (store, item, chosen);
    }

    if (outcome == QuarantineRestore::Outcome::damaged)
    {
        dialogs.tell (Kind::error, "Error", "The quarantined copy of\n" + item.originalPath
                                                + "\nis damaged and cannot be restored. Nothing was written.");
        return Result::failed;
    }
    // Taken names, missing folders and damaged copies are dealt with above, so whatever is left is
    // reported as a failed write.
    if (outcome != QuarantineRestore::Outcome::restored)
    {
        dialogs.tell (Kind::error, "Error", "The file could not be written to:\n" + target
                                                + "\n\nIt stays in the quarantine.");
        return Result::failed;
    }

    // Recorded before the question about the definition, so the history has the restore whatever
    // the user answers there.
    record (DetectionEvent::Action::restored, item, target);
    offerDefinitionRemoval (item, target);
    return Result::done;
}

void HistoryActions::offerDefinitionRemoval (const QuarantineItem& item, const juce::String& restoredTo)
{
    const auto restoredText = "The file was restored to:\n" + restoredTo;
    // Without a custom definition for these hashes there is nothing to offer, and the user just
    // hears where the file went.
    if (! definitions.isCustomDefinition (item.sha1, item.md5))
    {
        dialogs.tell (Kind::information, "Success", restoredText);
        return;
    }

    // The item's own origin comes first, and the history is searched only when that is empty. If
    // neither knows it, the "made from" words are left out of the question.
    const auto origin = item.origin.isNotEmpty() ? item.origin : history.originOf (item.sha1, item.md5);
    const auto madeFrom = origin.isNotEmpty() ? " made from " + origin : juce::String();
    if (! dialogs.ask (Kind::information, "Custom definition",
                       restoredText + "\n\nIt was taken by a custom definition" + madeFrom
                           + ". Unless that definition is removed, the next scan takes the file again."
                           + "\n\nDo you want to remove the definition?"))
        return;

    // A failed save is reported but changes nothing else: the removal is not undone here, and
    // restore() still returns done because the file is back.
    definitions.removeCustomDefinition (item.sha1, item.md5);
    if (! definitions.saveUnsaved())
        dialogs.tell (Kind::error, "Error", SaveFailureText::definitions (definitions.getFile()));
}

HistoryActions::Result HistoryActions::deletePermanently (const DetectionEvent& row)
{
    QuarantineItem item;
    if (! itemOrError (row, item))
        return Result::failed;

    if (! dialogs.ask (Kind::warning, "Delete permanently",
                       "The quarantined copy of\n" + item.originalPath
                           + "\nwill be deleted for good: it cannot be restored afterwards.\n\nAre you sure?"))
        return Result::declined;

    // The event is written only after the store confirms the removal, so a failed delete leaves no
    // false entry. The item is a local copy, so its id, facts and path can still be used once the
    // store has dropped its own.
    if (! store.remove (item.id))
    {
        dialogs.tell (Kind::error, "Error", "The quarantined copy could not be deleted!");
        return Result::failed;
    }
    record (DetectionEvent::Action::deletedPermanently, item, item.originalPath);
    return Result::done;
}
