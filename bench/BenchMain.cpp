// KestrixBench.exe [name-filter]: runs the registered benchmarks whose name
// contains the filter (ignoring case), each printing its own figures.
#include "bench/BenchRegistry.h"

#include <juce_events/juce_events.h>
#include <cstdio>

int kxbenchColdLoad (const juce::String& how, const juce::File& file);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    // A fresh process for one measurement (see DefinitionLookupBench).
    if (argc == 4 && juce::String (argv[1]) == "--cold-load")
        return kxbenchColdLoad (argv[2], juce::File (juce::String::fromUTF8 (argv[3])));

    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();

    int ran = 0;
    for (auto& benchmark : kxbench::registry())
    {
        if (filter.isNotEmpty() && ! juce::String (benchmark.name).containsIgnoreCase (filter))
            continue;
        std::printf ("== %s\n", benchmark.name);
        std::fflush (stdout);
        benchmark.run();
        ++ran;
    }

    if (ran == 0)
    {
        std::printf ("no benchmark matches \"%s\"; known:\n", filter.toRawUTF8());
        for (auto& benchmark : kxbench::registry())
            std::printf ("  %s\n", benchmark.name);
        return 1;
    }
    return 0;
}
