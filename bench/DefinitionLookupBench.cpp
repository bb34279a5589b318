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

    juce::uint64 scramble (juce::uint64 x)
    {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

    juce::String hex (juce::uint64 x, int digits) { return juce::String::toHexString ((juce::int64) x).paddedLeft ('0', digits).toUpperCase(); }

    // Deterministic SHA-1 and MD5 lookalikes for definition i, spread as digests are.
    juce::String nameFor (int i)  { return hex (scramble ((juce::uint64) i), 16) + hex (scramble ((juce::uint64) i + 1000000007), 16) + hex (scramble ((juce::uint64) i + 77) >> 32, 8); }
    juce::String md5For (int i)   { return hex (scramble ((juce::uint64) i * 3 + 5), 16) + hex (scramble ((juce::uint64) i * 5 + 3), 16); }
    // The same in ascending order, as names that JUCE's sorted string pool takes cheaply.
    juce::String sortedNameFor (int i) { return hex ((juce::uint64) i, 40); }

    // Writes a definitions file as the program lays it out, as text: building the
    // elements here would also warm JUCE's string pool for the loads measured below.
    void writeDefinitionsFile (const juce::File& file, int count, bool sortedNames = false)
    {
        juce::MemoryOutputStream out;
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<definitions>\r\n";
        for (int i = 0; i < count; ++i)
            out << "  <" << (sortedNames ? sortedNameFor (i) : nameFor (i)) << " md5=\"" << md5For (i) << "\" risk=\"Bench.Virus\" custom=\"false\"/>\r\n";
        out << "</definitions>\r\n";
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    // Loads a file once in a fresh copy of this program, which reports the time.
    double coldLoadMs (const juce::File& file, const char* how)
    {
        juce::ChildProcess child;
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
        if (! child.start (juce::StringArray { self, "--cold-load", how, file.getFullPathName() }))
            return -1.0;
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return output.getDoubleValue();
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

    // Start-up: creating the database from a 100,000-definition file in a fresh
    // process, as the program does at start, against the baselines of a 100-definition
    // file and of JUCE's parse of the same file (what loading cost with an element per
    // definition), each in a fresh process too.
    const auto file = folder.getChildFile ("definitions.xml");
    const auto small = folder.getChildFile ("definitions-100.xml");
    writeDefinitionsFile (file, 100000);
    writeDefinitionsFile (small, 100);
    const auto sorted = folder.getChildFile ("definitions-sorted.xml");
    writeDefinitionsFile (sorted, 100000, true);
    double loadMs = 1.0e30, smallMs = 1.0e30, parseMs = 1.0e30, sortedParseMs = 1.0e30;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        loadMs = juce::jmin (loadMs, coldLoadMs (file, "database"));
        smallMs = juce::jmin (smallMs, coldLoadMs (small, "database"));
        parseMs = juce::jmin (parseMs, coldLoadMs (file, "juce"));
        sortedParseMs = juce::jmin (sortedParseMs, coldLoadMs (sorted, "juce"));
    }
    std::printf ("  cold load in a fresh process, 100000 definitions (%.1f MB): %.1f ms; 100 definitions %.1f ms;"
                 " JUCE's parse alone %.1f ms (load/parse %.2f)\n",
                 (double) file.getSize() / 1.0e6, loadMs, smallMs, parseMs, loadMs / parseMs);
    std::printf ("  JUCE's parse with the same names in ascending order (appended to its string pool): %.1f ms\n",
                 sortedParseMs);

    // Each addition rewrites the whole file, holding the lock meanwhile; the baseline
    // is JUCE writing the same tree, which is what an addition cost with an element
    // per definition.
    {
        const auto elapsedMs = [] (juce::int64 since) { return ticksToNs (juce::Time::getHighResolutionTicks() - since) / 1.0e6; };
        constexpr int additions = 5;
        double juceWriteMs = 0.0;
        {
            const auto tree = juce::XmlDocument::parse (file);
            const auto copy = folder.getChildFile ("juce-written.xml");
            const auto start = juce::Time::getHighResolutionTicks();
            for (int i = 0; i < additions; ++i)
                XmlFile::write (*tree, copy);
            juceWriteMs = elapsedMs (start) / additions;
        }

        DefinitionDatabase db (file);
        const auto start = juce::Time::getHighResolutionTicks();
        for (int i = 0; i < additions; ++i)
            if (! db.addDefinition (nameFor (100000 + i), md5For (100000 + i), "virus", true) || db.hasUnsavedDefinitions())
                std::printf ("  !! addition %d failed\n", i);
        const auto addMs = elapsedMs (start) / additions;
        std::printf ("  addDefinition with 100000 definitions: %.1f ms each; JUCE writing the same tree %.1f ms"
                     " (ratio %.2f, target: at most 1)\n", addMs, juceWriteMs, addMs / juceWriteMs);
    }

    folder.deleteRecursively();
}

// KestrixBench.exe --cold-load database|juce FILE: one load in this fresh process,
// printing its milliseconds (negative when the file did not load whole).
int kxbenchColdLoad (const juce::String& how, const juce::File& file)
{
    const auto start = juce::Time::getHighResolutionTicks();
    int count = 0;
    if (how == "juce")
    {
        if (auto root = juce::XmlDocument::parse (file))
            count = root->getNumChildElements();
    }
    else
    {
        DefinitionDatabase db (file);
        count = db.getNumDefinitions();
    }
    const auto ms = ticksToNs (juce::Time::getHighResolutionTicks() - start) / 1.0e6;
    std::printf ("%.1f\n", count > 0 ? ms : -1.0);
    return 0;
}
