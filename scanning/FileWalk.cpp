#include "scanning/FileWalk.h"

struct FileWalk::Level
{
    Level (const juce::File& folder, double fromProgress, double toProgress)
        : entries (folder, false, "*", juce::File::findFilesAndDirectories), from (fromProgress), to (toProgress)
    {
    }

    juce::RangedDirectoryIterator entries;
    double from, to;          // the share of the whole walk this folder stands for
    double localDone = 0.0;   // how far through this folder's own entries
};

FileWalk::FileWalk (const juce::File& folder)
{
    enter (folder, 0.0, 1.0);
}

FileWalk::~FileWalk() = default;

bool FileWalk::enter (const juce::File& folder, double from, double to)
{
    if (const auto identity = getFolderIdentity (folder.getFullPathName()))
        if (! visited.insert (*identity).second)
            return false;   // reached again through a link
    levels.push_back (std::make_unique<Level> (folder, from, to));
    return true;
}

bool FileWalk::next()
{
    while (! levels.empty())
    {
        auto& level = *levels.back();
        if (level.entries == juce::RangedDirectoryIterator())
        {
            progress = level.to;
            levels.pop_back();
            continue;
        }

        const auto entry = *level.entries;
        ++level.entries;

        const double before = level.localDone;
        level.localDone = juce::jlimit (before, 1.0, (double) entry.getEstimatedProgress());
        const double span = level.to - level.from;
        const double entryFrom = level.from + span * before;
        const double entryTo = level.from + span * level.localDone;

        if (entry.isDirectory())
        {
            enter (entry.getFile(), entryFrom, entryTo);   // may invalidate `level`
            continue;
        }
        current = entry.getFile();
        progress = entryTo;
        return true;
    }
    return false;
}
