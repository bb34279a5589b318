/*
 * Walks a folder tree depth first with a stack of listings in place of recursion. enter() lists a
 * folder and pushes it unless it lies outside the scope or was seen before, and next() takes
 * entries from the top level until one is a file. A refused folder leaves the stack as it was, so
 * the walk goes on with the next entry.
 */
#include "scanning/FileWalk.h"

FileWalk::FileWalk (const juce::File& folder, const ScanScope* scanScope)
    : scope (scanScope)
{
    enter (folder.getFullPathName(), 0.0, 1.0);
}

void FileWalk::enter (const juce::String& folderPath, double from, double to)
{
    auto listing = listFolder (folderPath);
    if (scope != nullptr && ! scope->contains (listing.finalPath))
        return;   // a link out of the scanned drive or folder
    if (listing.identity.has_value() && ! visited.insert (*listing.identity).second)
        return;   // reached again through a link

    Level level;
    level.path = folderPath.endsWithChar ('\\') ? folderPath : folderPath + "\\";
    level.entries = std::move (listing.entries);
    level.from = from;
    level.to = to;
    levels.push_back (std::move (level));
}

bool FileWalk::next()
{
    while (! levels.empty())
    {
        auto& level = levels.back();
        if (level.nextEntry >= level.entries.size())
        {
            progress = level.to;
            levels.pop_back();
            continue;
        }

        const auto index = level.nextEntry++;
        // A folder standing for 0.5 to 1.0 with four entries gives each 0.125, so entry 2 covers
        // 0.75 to 0.875. The size is not zero here: an empty listing was popped above.
        const double share = (level.to - level.from) / (double) level.entries.size();
        const double entryFrom = level.from + share * (double) index;
        const double entryTo = entryFrom + share;
        const auto path = level.path + level.entries[index].name;

        if (level.entries[index].isFolder)
        {
            enter (path, entryFrom, entryTo);   // may move `level`
            continue;
        }
        current = juce::File::createFileWithoutCheckingPath (path);   // already a full path
        progress = entryTo;
        return true;
    }
    return false;
}
