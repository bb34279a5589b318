// Definition lookups must cost the same however large the database grows, and a
// large definitions file must load quickly at start.
#include "bench/BenchRegistry.h"
#include "settings/DefinitionDatabase.h"
#include "settings/XmlFile.h"

#include <cstdio>
#include <vector>

namespace
{
    double ticksToNs (juce::int64 ticks)
    {
        return (double) ticks * 1.0e9 / (double) juce::Time::getHighResolutionTicksPerSecond();
    }

    // Deterministic SHA-1 and MD5 lookalikes for definition i.
    juce::String nameFor (int i)  { return juce::String::toHexString ((juce::int64) i * 2654435761LL + 0x1234567).paddedLeft ('0', 40).toUpperCase(); }
    juce::String md5For (int i)   { return juce::String::toHexString ((juce::int64) i * 40503LL + 77).paddedLeft ('0', 32).toUpperCase(); }

    // Writes a definitions file the way the program lays it out, without going
    // through addDefinition (which rewrites the whole file each time).
    void writeDefinitionsFile (const juce::File& file, int count)
    {
        juce::XmlElement root ("definitions");
        for (int i = 0; i < count; ++i)
        {
            auto* e = new juce::XmlElement (nameFor (i));
            e->setAttribute ("md5", md5For (i));
            e->setAttribute ("risk", "Bench.Virus");
            e->setAttribute ("custom", "false");
            root.prependChildElement (e);   // appending walks the list; order is irrelevant here
        }
        juce::XmlElement::TextFormat format;
        format.dtd = {};
        format.customEncoding = "UTF-8";
        root.writeTo (file, format);
    }

    struct LookupFigures { double hitNs, missNs; };

    LookupFigures timeLookups (DefinitionDatabase& db, int count)
    {
        constexpr int probes = 2000, rounds = 50;
        std::vector<std::pair<juce::String, juce::String>> hits, misses;
        juce::Random random (42);
        for (int p = 0; p < probes; ++p)
        {
            const int i = random.nextInt (count);
            hits.emplace_back (nameFor (i), md5For (i));
            // Right name with a wrong md5 for half the misses, an unknown name for the rest.
            misses.emplace_back (p % 2 == 0 ? nameFor (i) : nameFor (count + i), md5For (i + 1));
        }

        // The best of several rounds, so that other work on the machine counts less.
        int found = 0;
        const auto run = [&] (const std::vector<std::pair<juce::String, juce::String>>& probeSet)
        {
            double best = 1.0e30;
            for (int r = 0; r < rounds; ++r)
            {
                const auto start = juce::Time::getHighResolutionTicks();
                for (auto& [name, md5] : probeSet)
                    found += db.containsDefinition (name, md5) ? 1 : 0;
                best = juce::jmin (best, ticksToNs (juce::Time::getHighResolutionTicks() - start) / probes);
            }
            return best;
        };

        // Baseline: a call that only takes the lock.
        double lockedCallNs = 1.0e30;
        for (int r = 0; r < rounds; ++r)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            for (int p = 0; p < probes; ++p)
                found += db.getNumDefinitions();
            lockedCallNs = juce::jmin (lockedCallNs, ticksToNs (juce::Time::getHighResolutionTicks() - start) / probes);
        }
        std::printf ("  %8d definitions: locked call alone %.1f ns\n", count, lockedCallNs);

        run (hits);   // warm the caches
        found = 0;
        LookupFigures figures { run (hits), 0.0 };
        const int hitCount = found;
        figures.missNs = run (misses);
        if (hitCount != probes * rounds || found != hitCount)
            std::printf ("  !! wrong results: %d hits of %d, %d misses found\n", hitCount, probes * rounds, found - hitCount);
        return figures;
    }
}

KX_BENCHMARK (DefinitionLookup)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-bench-definitions-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();

    const int sizes[] = { 100, 10000, 1000000 };
    std::vector<LookupFigures> results;
    for (int size : sizes)
    {
        const auto file = folder.getChildFile ("definitions-" + juce::String (size) + ".xml");
        writeDefinitionsFile (file, size);
        DefinitionDatabase db (file);
        if (db.getNumDefinitions() != size)
            std::printf ("  !! loaded %d of %d definitions\n", db.getNumDefinitions(), size);
        results.push_back (timeLookups (db, size));
        std::printf ("  %8d definitions: hit %7.1f ns/lookup, miss %7.1f ns/lookup\n",
                     size, results.back().hitNs, results.back().missNs);
        std::fflush (stdout);
        file.deleteFile();
    }
    for (int i : { 1, 2 })
        std::printf ("  ratio %d/%d definitions: hits %.2f, misses %.2f (target: under 2)\n",
                     sizes[i], sizes[0], results[(size_t) i].hitNs / results[0].hitNs,
                     results[(size_t) i].missNs / results[0].missNs);

    // Start-up: creating the database from a 100,000-definition file, against the
    // baselines of reading the file's bytes and of parsing it alone.
    const auto file = folder.getChildFile ("definitions.xml");
    writeDefinitionsFile (file, 100000);
    double loadMs = 1.0e30, parseMs = 1.0e30, readMs = 1.0e30;
    const auto elapsedMs = [] (juce::int64 since) { return ticksToNs (juce::Time::getHighResolutionTicks() - since) / 1.0e6; };
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        auto start = juce::Time::getHighResolutionTicks();
        {
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
        }
        readMs = juce::jmin (readMs, elapsedMs (start));

        start = juce::Time::getHighResolutionTicks();
        XmlFile::read (file);
        parseMs = juce::jmin (parseMs, elapsedMs (start));

        start = juce::Time::getHighResolutionTicks();
        {
            DefinitionDatabase db (file);
            loadMs = juce::jmin (loadMs, elapsedMs (start));
            if (db.getNumDefinitions() != 100000)
                std::printf ("  !! loaded %d of 100000 definitions\n", db.getNumDefinitions());
        }
    }
    std::printf ("  load of 100000 definitions (%.1f MB): %.1f ms; reading the bytes %.1f ms, parsing alone %.1f ms"
                 " (load/parse %.2f)\n",
                 (double) file.getSize() / 1.0e6, loadMs, readMs, parseMs, loadMs / parseMs);

    // Each addition rewrites the whole file, holding the lock meanwhile.
    {
        DefinitionDatabase db (file);
        constexpr int additions = 5;
        const auto start = juce::Time::getHighResolutionTicks();
        for (int i = 0; i < additions; ++i)
            if (! db.addDefinition (nameFor (100000 + i), md5For (100000 + i), "virus", true) || db.hasUnsavedDefinitions())
                std::printf ("  !! addition %d failed\n", i);
        std::printf ("  addDefinition with 100000 definitions: %.1f ms each\n", elapsedMs (start) / additions);
    }

    folder.deleteRecursively();
}
