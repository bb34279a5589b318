// Merging an update into a large database must cost about what loading and saving
// that database once costs, not a save per new entry.
#include "bench/BenchRegistry.h"
#include "settings/DefinitionDatabase.h"
#include "updates/DefinitionMerge.h"
#include "settings/XmlDocumentTree.h"

#include <cstdio>

namespace
{
    // The update adds a tenth to the database. Single additions are timed for 200 entries only and
    // scaled up by 10000 / 200 = 50 when printed.
    constexpr int databaseSize = 100000, newEntries = 10000, singleAdditions = 200;

    double msSince (juce::int64 start)
    {
        return (double) (juce::Time::getHighResolutionTicks() - start) * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
    }

    // Random hex digits: 40 give the length of a SHA-1, 32 that of an MD5. Each call advances the
    // caller's generator, so successive digests differ.
    juce::String digestLike (juce::Random& random, int digits)
    {
        juce::String s;
        for (int i = 0; i < digits; ++i)
            s << juce::String::charToString ("0123456789ABCDEF"[random.nextInt (16)]);
        return s;
    }

    // As the program and an update server lay the documents out.
    juce::MemoryBlock documentOf (juce::Random& random, int count, bool withCustom)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<definitions>\r\n";
        for (int i = 0; i < count; ++i)
            out << "  <" << digestLike (random, 40) << " md5=\"" << digestLike (random, 32) << "\" risk=\"Bench.Virus\""
                << (withCustom ? " custom=\"false\"" : "") << "/>\r\n";
        out << "</definitions>\r\n";
        return out.getMemoryBlock();
    }
}

// Times three jobs on equal copies of one database and keeps the best of three rounds for each: a
// load with one save, a merge of the whole update, and a run of single additions. The first is the
// yardstick for the merge's ratio.
KX_BENCHMARK (DefinitionMerge)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-bench-merge-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    // The fixed seed gives the same documents on each run. Database and update draw from one
    // generator in turn, so their names differ in practice, which the count check after the merge
    // relies on.
    juce::Random random (7);
    const auto original = folder.getChildFile ("original.xml");
    const auto database = documentOf (random, databaseSize, true);
    original.replaceWithData (database.getData(), database.getSize());
    const auto update = documentOf (random, newEntries, false);
    const auto file = folder.getChildFile ("definitions.xml");
    const auto never = [] { return false; };

    double baselineMs = 1.0e30, mergeMs = 1.0e30, singleMs = 1.0e30;
    // Each job starts by restoring definitions.xml, since the one before has added to it;
    // otherwise a second merge would meet its own entries. The inner braces destroy each database
    // before its file is replaced.
    for (int round = 0; round < 3; ++round)
    {
        // Baseline: one load and one save of the same database.
        original.copyFileTo (file);
        {
            // Started before the constructor, so that loading counts; the one addition then brings
            // the save.
            const auto start = juce::Time::getHighResolutionTicks();
            DefinitionDatabase db (file);
            db.addDefinition (digestLike (random, 40), digestLike (random, 32), "virus", true);
            baselineMs = juce::jmin (baselineMs, msSince (start));
        }

        // The merge as the update runs it: the fetched document parsed, its entries
        // taken, and merged in bounded batches.
        original.copyFileTo (file);
        {
            DefinitionDatabase db (file);
            // Started after the database has loaded, so this figure covers parsing the update,
            // taking its entries and merging them, but not the load that the baseline includes.
            const auto start = juce::Time::getHighResolutionTicks();
            XmlDocumentTree document;
            document.parse (update);
            const auto merged = DefinitionMerge::merge (db, DefinitionMerge::entriesOf (document, never), false, never);
            mergeMs = juce::jmin (mergeMs, msSince (start));
            // Outside the timed part: all 10000 entries must be new, making 110000 in total, with
            // nothing left unsaved. A mismatch is printed and the run goes on.
            if (merged.added != newEntries || db.getNumDefinitions() != databaseSize + newEntries || db.hasUnsavedDefinitions())
                std::printf ("  !! merged %d of %d\n", merged.added, newEntries);
        }

        // One save per new entry, for a part of the update.
        original.copyFileTo (file);
        {
            DefinitionDatabase db (file);
            XmlDocumentTree document;
            document.parse (update);
            const auto entries = DefinitionMerge::entriesOf (document, never);
            // The update is already parsed here, so only the additions are timed.
            const auto start = juce::Time::getHighResolutionTicks();
            for (int i = 0; i < singleAdditions; ++i)
                db.addDefinition (entries[(size_t) i].name, entries[(size_t) i].md5, entries[(size_t) i].risk, false);
            singleMs = juce::jmin (singleMs, msSince (start));
        }
    }

    std::printf ("  load + save of %d definitions: %.1f ms\n", databaseSize, baselineMs);
    std::printf ("  merge of %d new entries into %d: %.1f ms (ratio %.2f, target: at most 1.5)\n",
                 newEntries, databaseSize, mergeMs, mergeMs / baselineMs);
    // For example, 4000 ms for 200 entries would print as about 200 s for 10000.
    std::printf ("  one save per entry: %d entries %.1f ms, so %d entries about %.1f s (%.0f times the merge)\n",
                 singleAdditions, singleMs, newEntries, singleMs * newEntries / singleAdditions / 1000.0,
                 singleMs * newEntries / singleAdditions / mergeMs);
    folder.deleteRecursively();
}
