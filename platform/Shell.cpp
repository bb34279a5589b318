/*
 * Passes the target to the shell, which picks the program by its type; a failure goes unreported.
 */
#include "platform/Shell.h"

#include <windows.h>
#include <shellapi.h>

Shell& Shell::get() { return Seam<Shell, WindowsShell>::get(); }
void Shell::setForTesting (Shell* fake) { Seam<Shell, WindowsShell>::setForTesting (fake); }

void WindowsShell::open (const juce::String& target)
{
    ShellExecuteW (nullptr, L"open", target.toWideCharPointer(), nullptr, nullptr, SW_SHOW);
}
