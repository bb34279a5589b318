// The history window with a full history (10,000 events) must open and scroll for
// about what it costs with 100: the table paints only the rows in view. Measured as
// the ratio of the two in the same run, from history files in the line format the
// program writes (docs/quarantine.md).
#include "bench/BenchRegistry.h"
#include "panels/HistoryActions.h"
#include "panels/HistoryPanel.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "settings/DefinitionDatabase.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <cstdio>

namespace
{
    constexpr int fullHistory = DetectionHistory::maxEvents, smallHistory = 100, scrollSteps = 60, rounds = 5;

    double msSince (juce::int64 start)
    {
        return (double) (juce::Time::getHighResolutionTicks() - start) * 1000.0 / (double) juce::Time::getHighResolutionTicksPerSecond();
    }

    // Never asked anything: the bench only opens and scrolls.
    struct NoDialogs : HistoryActions::Dialogs
    {
        bool ask (Kind, const juce::String&, const juce::String&) override { return false; }
        void tell (Kind, const juce::String&, const juce::String&) override {}
        juce::File chooseFolder (const juce::File&) override { return {}; }
    };

    juce::String hexDigits (juce::Random& random, int digits)
    {
        juce::String s;
        for (int i = 0; i < digits; ++i)
            s << juce::String::charToString ("0123456789abcdef"[random.nextInt (16)]);
        return s;
    }

    // One line per event as the history writes it: tab-separated fields, backslashes
    // in the texts doubled.
    void writeHistory (const juce::File& file, int events)
    {
        static const char* const actions[] = { "deleted", "ignored", "ignoredByIgnoreAll", "definitionAdded", "notRemoved" };
        juce::Random random (events);
        juce::MemoryOutputStream out;
        const juce::int64 start = juce::Time (2026, 10, 1, 9, 0, 0, 0, true).toMilliseconds();
        for (int i = 0; i < events; ++i)
        {
            const auto action = actions[i % 5];
            const bool deleted = i % 5 == 0;
            out << juce::String (start + (juce::int64) i * 61000) << "\t" << action << "\t" << (deleted ? "silent" : "prompt")
                << "\tE:\\\\folder " << (i % 37) << "\\\\sub folder\\\\document-" << i << ".doc"
                << "\tWorm.Bench." << (i % 11)
                << "\t" << hexDigits (random, 40) << "\t" << hexDigits (random, 32)
                << "\tcustom definition\tE:\\\\autorun.inf open=document-" << i << ".doc\tE:\\\\\t"
                << (deleted ? "1766131200000-" + juce::String::toHexString (i).paddedLeft ('0', 8) : juce::String()) << "\n";
        }
        file.replaceWithData (out.getData(), out.getDataSize());
    }

    struct Timing
    {
        double openMs = 1.0e30, scrollMs = 1.0e30;
    };

    // Opening: the rows taken and the table laid out and painted once. Scrolling: a page
    // further each step, painted each time.
    Timing measure (DetectionHistory& history, HistoryActions& actions, size_t expectedRows)
    {
        Timing best;
        for (int round = 0; round < rounds; ++round)
        {
            juce::Image canvas (juce::Image::ARGB, 780, 480, true);
            auto start = juce::Time::getHighResolutionTicks();
            HistoryPanel panel (history, actions, [] {});
            panel.setSize (780, 480);
            {
                juce::Graphics g (canvas);
                panel.paintEntireComponent (g, true);
            }
            best.openMs = juce::jmin (best.openMs, msSince (start));
            if (panel.getRows().size() != expectedRows)
                std::printf ("  !! %d rows, not %d\n", (int) panel.getRows().size(), (int) expectedRows);

            auto& table = panel.getTable();
            start = juce::Time::getHighResolutionTicks();
            for (int step = 1; step <= scrollSteps; ++step)
            {
                table.getViewport()->setViewPosition (0, step * (table.getViewport()->getViewHeight() - table.getRowHeight()));
                juce::Graphics g (canvas);
                panel.paintEntireComponent (g, true);
            }
            best.scrollMs = juce::jmin (best.scrollMs, msSince (start));
        }
        return best;
    }
}

KX_BENCHMARK (HistoryWindow)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("kx-bench-history-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    folder.createDirectory();
    {
        QuarantineStore store (folder.getChildFile ("Quarantine"));
        DefinitionDatabase definitions (folder.getChildFile ("definitions.xml"));
        NoDialogs dialogs;

        writeHistory (folder.getChildFile ("small.txt"), smallHistory);
        writeHistory (folder.getChildFile ("full.txt"), fullHistory);
        DetectionHistory small (folder.getChildFile ("small.txt")), full (folder.getChildFile ("full.txt"));
        HistoryActions smallActions (store, small, definitions, dialogs), fullActions (store, full, definitions, dialogs);

        // The small history scrolls off its end after two pages; the same number of
        // paints is still made, of its last page.
        const auto baseline = measure (small, smallActions, smallHistory);
        const auto measured = measure (full, fullActions, fullHistory);

        std::printf ("  %d rows: open %.1f ms, %d page scrolls %.1f ms\n", smallHistory, baseline.openMs, scrollSteps, baseline.scrollMs);
        std::printf ("  %d rows: open %.1f ms, %d page scrolls %.1f ms\n", fullHistory, measured.openMs, scrollSteps, measured.scrollMs);
        std::printf ("  open %d / %d rows = %.2f (target <= 3)\n", fullHistory, smallHistory, measured.openMs / baseline.openMs);
        std::printf ("  scroll %d / %d rows = %.2f (target <= 1.5)\n", fullHistory, smallHistory, measured.scrollMs / baseline.scrollMs);
    }
    folder.deleteRecursively();
}
