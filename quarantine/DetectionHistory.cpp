/*
 * Holds the events in memory, oldest first, and mirrors them to a text file. The constructor loads
 * the file, before any other thread can use the object, so load takes no lock. After that, record
 * appends a line for a new event or has rewrite compact the file, and the queries answer from
 * memory alone. lineOf and parseLine are inverses and share wordOf for the action and how words.
 * The mutex covers events, linesInFile and the writes; the change counter is atomic, so polling it
 * never waits for a write.
 */
#include "quarantine/DetectionHistory.h"
#include "quarantine/FieldText.h"

#include <algorithm>
#include <limits>

namespace
{
    using Action = DetectionEvent::Action;
    using How = DetectionEvent::How;

    // parseLine finds a word by trying these in turn. An action left out here could still be
    // written, but its line would make the whole file count as damaged at the next start.
    const Action allActions[] = { Action::deleted, Action::ignored, Action::ignoredByIgnoreAll, Action::notRemoved,
                                  Action::notQuarantined, Action::definitionAdded, Action::foundByEngine,
                                  Action::restored, Action::deletedPermanently };
    const How allHows[] = { How::prompt, How::deleteAll, How::silent, How::user, How::none };

    // Eighteen digits stay below the largest int64, about 9.2 * 10^18, so the conversion in
    // parseLine cannot overflow. No sign is accepted.
    bool isTime (const juce::String& text)
    {
        return text.isNotEmpty() && text.length() <= 18 && text.containsOnly ("0123456789");
    }
}

// These words are the file's format, separate from the text describe gives. Changing one makes
// lines already written with it unreadable.
juce::String DetectionHistory::wordOf (Action action)
{
    switch (action)
    {
        case Action::deleted:            return "deleted";
        case Action::ignored:            return "ignored";
        case Action::ignoredByIgnoreAll: return "ignoredByIgnoreAll";
        case Action::notRemoved:         return "notRemoved";
        case Action::notQuarantined:     return "notQuarantined";
        case Action::definitionAdded:    return "definitionAdded";
        case Action::foundByEngine:      return "foundByEngine";
        case Action::restored:           return "restored";
        case Action::deletedPermanently: return "deletedPermanently";
    }
    return {};
}

juce::String DetectionHistory::wordOf (How how)
{
    switch (how)
    {
        case How::prompt:    return "prompt";
        case How::deleteAll: return "deleteAll";
        case How::silent:    return "silent";
        case How::user:      return "user";
        case How::none:      return "none";
    }
    return {};
}

juce::String DetectionHistory::lineOf (const DetectionEvent& e)
{
    juce::String line;
    line << juce::String (e.timeMs) << '\t' << wordOf (e.action) << '\t' << wordOf (e.how);
    // parseLine assigns by position, so this order must match its targets.
    for (const auto* field : { &e.path, &e.risk, &e.sha1, &e.md5, &e.matchedBy, &e.origin, &e.drive, &e.quarantineId })
        line << '\t' << FieldText::escape (*field);
    return line << '\n';
}

bool DetectionHistory::parseLine (const juce::String& line, DetectionEvent& e)
{
    juce::StringArray fields;
    // No quote characters are given, so a quotation mark in a field is plain text. Empty tokens
    // are kept, which holds the later fields in their places.
    fields.addTokens (line, "\t", "");
    // More fields than this version knows: a later version's, the rest ignored.
    if (fields.size() < fieldsPerLine || ! isTime (fields[0]))
        return false;

    DetectionEvent read;
    read.timeMs = fields[0].getLargeIntValue();

    const auto* action = std::find_if (std::begin (allActions), std::end (allActions),
                                       [&] (Action a) { return wordOf (a) == fields[1]; });
    const auto* how = std::find_if (std::begin (allHows), std::end (allHows),
                                    [&] (How h) { return wordOf (h) == fields[2]; });
    if (action == std::end (allActions) || how == std::end (allHows))
        return false;
    read.action = *action;
    read.how = *how;

    juce::String* targets[] = { &read.path, &read.risk, &read.sha1, &read.md5, &read.matchedBy,
                                &read.origin, &read.drive, &read.quarantineId };
    // Fields 0 to 2 are time, action and how, so path is fields[3] and quarantineId fields[10].
    for (int i = 0; i < (int) juce::numElementsInArray (targets); ++i)
        if (! FieldText::unescape (fields[3 + i], *targets[i]))
            return false;

    // Set only after every field was read, so a refused line leaves the caller's event as it was.
    e = read;
    return true;
}

juce::File DetectionHistory::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::windowsLocalAppData).getChildFile ("Kestrix").getChildFile ("history.txt");
}

DetectionHistory::DetectionHistory (juce::File fileToUse) : file (std::move (fileToUse))
{
    load();
}

void DetectionHistory::load()
{
    if (! file.existsAsFile())
        return;

    juce::MemoryBlock data;
    bool damaged = ! file.loadFileAsData (data);
    std::vector<DetectionEvent> read;
    bool needsRewrite = false;

    const auto* bytes = static_cast<const char*> (data.getData());
    const auto size = data.getSize();
    // The size is tested before it is cast to int. A zero byte is valid UTF-8 but would end a
    // juce::String early, so it is looked for separately.
    damaged = damaged || size > (size_t) std::numeric_limits<int>::max()
              || std::find (bytes, bytes + size, '\0') != bytes + size
              || ! juce::CharPointer_UTF8::isValidString (bytes, (int) size);

    for (size_t start = 0; ! damaged && start < size;)
    {
        const auto* lineFeed = std::find (bytes + start, bytes + size, '\n');
        const bool complete = lineFeed != bytes + size;
        auto end = (size_t) (lineFeed - bytes);
        auto lineEnd = end;
        if (lineEnd > start && bytes[lineEnd - 1] == '\r')
            --lineEnd;   // written on another system

        DetectionEvent event;
        const auto line = juce::String::fromUTF8 (bytes + start, (int) (lineEnd - start));
        // A complete line that will not parse ends the loop, and the events read before it are
        // given up with the rest of the file.
        if (parseLine (line, event))
            read.push_back (event);
        else
            damaged = complete;   // a last line cut short by an interrupted append is dropped

        needsRewrite = needsRewrite || ! complete;   // the next append must begin on a line of its own
        start = end + 1;
    }

    if (damaged)
    {
        const auto base = file.getFullPathName() + ".damaged";
        // Tries .damaged, then .damaged-2 up to .damaged-999, so earlier copies stay. If all are
        // taken, damagedCopy remains empty and no move is tried.
        for (int n = 1; n < 1000 && damagedCopy == juce::File(); ++n)
        {
            const juce::File candidate (n == 1 ? base : base + "-" + juce::String (n));
            if (! candidate.exists())
                damagedCopy = candidate;
        }
        startedAfresh = true;
        fileUsable = damagedCopy != juce::File() && file.moveFileTo (damagedCopy);
        if (! fileUsable)
            damagedCopy = juce::File();   // kept where it is; this session writes nothing over it
        return;
    }

    // Counted before trimming: linesInFile is what the file holds, not what memory keeps.
    linesInFile = read.size();
    if (read.size() > (size_t) maxEvents)
        read.erase (read.begin(), read.end() - maxEvents);
    events = std::move (read);

    if (needsRewrite || linesInFile >= 2 * (size_t) maxEvents)
        rewrite();
}

bool DetectionHistory::rewrite()
{
    if (events.size() > (size_t) maxEvents)
        events.erase (events.begin(), events.end() - maxEvents);

    juce::MemoryOutputStream text;
    for (const auto& e : events)
        text << lineOf (e);

    // Written whole beside it and renamed over it: an interruption leaves the old file.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
    if (! file.getParentDirectory().createDirectory() || ! temporary.replaceWithData (text.getData(), text.getDataSize())
        || ! temporary.moveFileTo (file))
    {
        temporary.deleteFile();
        return false;
    }
    linesInFile = events.size();
    return true;
}

void DetectionHistory::record (DetectionEvent event)
{
    if (event.timeMs == 0)
        event.timeMs = juce::Time::currentTimeMillis();
    event.sha1 = event.sha1.toLowerCase();
    event.md5 = event.md5.toLowerCase();

    // Held through the write too, so lines reach the file in the order of events and linesInFile
    // stays in step.
    const std::lock_guard<std::mutex> hold (mutex);
    events.push_back (event);
    ++changes;

    if (! fileUsable)
        return;

    if (linesInFile + 1 >= 2 * (size_t) maxEvents)
    {
        rewrite();
        return;
    }

    const auto line = lineOf (event);
    if (! file.getParentDirectory().createDirectory())
        return;
    // Appends, unbuffered, so the write's result is the system's; not forced to the
    // disk (a flush per detection would slow a scan that finds thousands).
    juce::FileOutputStream out (file, 0);
    if (out.openedOk() && out.write (line.toRawUTF8(), line.getNumBytesAsUTF8()))
        ++linesInFile;

    if (events.size() >= 2 * (size_t) maxEvents)
        events.erase (events.begin(), events.end() - maxEvents);
}

std::vector<DetectionEvent> DetectionHistory::newestFirst() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    // events may hold more than maxEvents between compactions; the surplus at the old end is left
    // out.
    const auto count = std::min (events.size(), (size_t) maxEvents);
    return std::vector<DetectionEvent> (events.rbegin(), events.rbegin() + (std::ptrdiff_t) count);
}

size_t DetectionHistory::size() const
{
    const std::lock_guard<std::mutex> hold (mutex);
    return std::min (events.size(), (size_t) maxEvents);
}

juce::String DetectionHistory::originOf (const juce::String& sha1, const juce::String& md5) const
{
    const std::lock_guard<std::mutex> hold (mutex);
    // Searches all of events, including older ones that newestFirst no longer returns.
    for (auto e = events.rbegin(); e != events.rend(); ++e)
        if (e->action == Action::definitionAdded && e->sha1.equalsIgnoreCase (sha1) && e->md5.equalsIgnoreCase (md5))
            return e->origin;
    return {};
}
