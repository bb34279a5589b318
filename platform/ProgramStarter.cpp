/*
 * Starts programs through the shell, which returns without waiting for them to end, and looks up
 * the system folder.
 */
#include "platform/ProgramStarter.h"

#include <windows.h>
#include <shellapi.h>

ProgramStarter& ProgramStarter::get() { return Seam<ProgramStarter, WindowsProgramStarter>::get(); }
void ProgramStarter::setForTesting (ProgramStarter* fake) { Seam<ProgramStarter, WindowsProgramStarter>::setForTesting (fake); }

juce::String ProgramStarter::systemFolder()
{
    wchar_t folder[MAX_PATH + 1] = {};
    const UINT length = GetSystemDirectoryW (folder, MAX_PATH);
    // Zero means failure; a length above the buffer size is the room needed, not a path. Both give
    // an empty string.
    if (length == 0 || length > MAX_PATH)
        return {};
    return juce::String (folder, (size_t) length);
}

void WindowsProgramStarter::start (const juce::String& program, const juce::String& parameters)
{
    ShellExecuteW (nullptr, L"open", program.toWideCharPointer(), parameters.toWideCharPointer(), nullptr, SW_SHOW);
}
