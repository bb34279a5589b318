// What the history window does with a row the user picked: puts its quarantined file
// back, or removes the quarantined copy for good. Restoring never writes over a file:
// when the original place is taken or gone, the user is asked for another folder. A
// file that a custom definition took is offered the removal of that definition, or the
// next scan would take it again. Each act is recorded in the history.
// The questions go through Dialogs, so the decisions can be tested without windows.
// Message thread.
#pragma once

#include "quarantine/DetectionEvent.h"
#include "quarantine/QuarantineItem.h"
#include <juce_core/juce_core.h>

class DefinitionDatabase;
class DetectionHistory;
class QuarantineStore;

class HistoryActions
{
public:
    struct Dialogs
    {
        enum class Kind { information, warning, error };

        virtual ~Dialogs() = default;
        // "Yes" or "No": true for "Yes".
        virtual bool ask (Kind kind, const juce::String& title, const juce::String& message) = 0;
        virtual void tell (Kind kind, const juce::String& title, const juce::String& message) = 0;
        // The folder the user picked, or juce::File() when the chooser was dismissed.
        virtual juce::File chooseFolder (const juce::File& initial) = 0;
    };

    HistoryActions (QuarantineStore& store, DetectionHistory& history, DefinitionDatabase& definitions, Dialogs& dialogs);

    // The quarantined copy the row names, when it is still in the quarantine.
    bool findItem (const DetectionEvent& row, QuarantineItem& item) const;

    enum class Result { done, declined, failed };
    Result restore (const DetectionEvent& row);
    Result deletePermanently (const DetectionEvent& row);

    // The file name of a Windows path (the text after its last backslash).
    static juce::String fileNameOf (const juce::String& path);
    static juce::String folderOf (const juce::String& path);

private:
    void record (DetectionEvent::Action action, const QuarantineItem& item, const juce::String& path);
    void offerDefinitionRemoval (const QuarantineItem& item, const juce::String& restoredTo);
    bool itemOrError (const DetectionEvent& row, QuarantineItem& item);

    QuarantineStore& store;
    DetectionHistory& history;
    DefinitionDatabase& definitions;
    Dialogs& dialogs;
};
