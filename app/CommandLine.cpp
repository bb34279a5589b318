/*
 * Splits the argument text at its first blank into switch and path; the result stays Action::none
 * until a switch is recognised.
 */
#include "app/CommandLine.h"

CommandLine CommandLine::parse (const juce::String& commandLine)
{
    CommandLine result;
    if (commandLine.equalsIgnoreCase ("-firsttime"))
    {
        result.action = Action::showWindow;
        return result;
    }

    // A blank at 0 means no switch, -1 no argument.
    const int blank = commandLine.indexOfChar (' ');
    if (blank <= 0)
        return result;

    const auto option = commandLine.substring (0, blank);
    const auto argument = commandLine.substring (blank + 1);
    if (! argument.isQuotedString())
        return result;

    // For -dir "C:\My Files" the split is at 4, so the path keeps its own blank.
    result.path = argument.unquoted();
    if (option.equalsIgnoreCase ("-file"))
        result.action = Action::scanFile;
    else if (option.equalsIgnoreCase ("-dir"))
        result.action = Action::scanDirectory;
    else if (option.equalsIgnoreCase ("-disk"))
        result.action = Action::scanDrive;
    else
        result.path = {};
    return result;
}
