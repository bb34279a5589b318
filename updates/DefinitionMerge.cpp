/*
 * Turns a document's elements into a list of entries, then feeds those the database does not hold
 * yet to addDefinitions batch by batch, adding up the counts it returns.
 */
#include "updates/DefinitionMerge.h"

DefinitionMerge::Entries DefinitionMerge::entriesOf (const XmlDocumentTree& document, const std::function<bool()>& shouldStop)
{
    Entries entries;
    bool stopped = false;
    int visited = 0;
    document.forEachChildElement ([&] (int node)
    {
        // The callback cannot end the iteration, so once stopped is set the remaining elements
        // return at once. The stop request is polled at elements 1024, 2048 and so on, not at each
        // one.
        if (stopped || (++visited % 1024 == 0 && shouldStop()))
        {
            stopped = true;
            return;
        }
        auto name = document.nameOf (node);
        if (name.equalsIgnoreCase ("NULL"))
            return;
        entries.push_back ({ std::move (name), document.attribute (node, "md5"), document.attribute (node, "risk") });
    });
    if (stopped)
        entries.clear();
    return entries;
}

DefinitionMerge::Outcome DefinitionMerge::merge (DefinitionDatabase& database, const Entries& entries, bool custom,
                                                 const std::function<bool()>& shouldStop, size_t batchSize)
{
    Outcome outcome;
    // With a batch size of 0 the inner loop would never advance next, and the outer loop would not
    // end.
    batchSize = juce::jmax ((size_t) 1, batchSize);

    // Known entries are passed over before a batch is formed, so a batch holds only
    // what will be written and an update that repeats what is known writes nothing.
    Entries batch;
    batch.reserve (juce::jmin (batchSize, entries.size()));
    size_t next = 0;
    while (next < entries.size())
    {
        if (shouldStop())
        {
            outcome.stopped = true;
            return outcome;
        }

        batch.clear();
        for (; next < entries.size() && batch.size() < batchSize; ++next)
            if (! database.containsDefinition (entries[next].name, entries[next].md5))
                batch.push_back (entries[next]);

        // Empty only when the rest of the list was already known.
        if (! batch.empty())
            outcome.added += database.addDefinitions (batch, custom);
    }
    return outcome;
}
