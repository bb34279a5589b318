// Merges the entries of an update document or a backup file into the definitions
// database in batches: each batch is added under one hold of the database's lock and
// written once, and a stop request is honoured between entries and between batches,
// so a merge can be ended without leaving a half-written file or a held lock.
#pragma once

#include "settings/DefinitionDatabase.h"
#include "settings/XmlDocumentTree.h"

#include <functional>
#include <vector>

class DefinitionMerge
{
public:
    using Entries = std::vector<DefinitionDatabase::NewDefinition>;

    // Every child element of the root in document order, the name, md5 and risk of
    // each (missing attributes read as empty); placeholders named "NULL" in any case
    // are left out. Empty when stopped.
    static Entries entriesOf (const XmlDocumentTree& document, const std::function<bool()>& shouldStop);

    struct Outcome
    {
        int added = 0;
        bool stopped = false;   // entries after the last whole batch were not merged
    };

    // Bounded so that a long merge keeps what it has merged if the program is ended.
    static constexpr size_t defaultBatchSize = 5000;

    static Outcome merge (DefinitionDatabase& database, const Entries& entries, bool custom,
                          const std::function<bool()>& shouldStop, size_t batchSize = defaultBatchSize);
};
