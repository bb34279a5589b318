/*
 * Maps an event's action to the English text shown to the user; the words stored in the file come
 * from DetectionHistory::wordOf.
 */
#include "quarantine/DetectionEvent.h"

juce::String DetectionEvent::describe (Action action)
{
    switch (action)
    {
        case Action::deleted:            return "Quarantined";
        case Action::ignored:            return "Ignored";
        case Action::ignoredByIgnoreAll: return "Ignored (Ignore all)";
        case Action::notRemoved:         return "Could not be removed";
        case Action::notQuarantined:     return "Left in place (no copy could be kept)";
        case Action::definitionAdded:    return "Definition added";
        case Action::foundByEngine:      return "Found by engine";
        case Action::restored:           return "Restored";
        case Action::deletedPermanently: return "Deleted permanently";
    }
    // Reached by a value outside the enumeration. Without a default case, a compiler can warn when
    // an action lacks its text.
    return {};
}
