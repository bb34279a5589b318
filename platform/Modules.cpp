#include "platform/Modules.h"

#include <windows.h>

Modules& Modules::get() { return Seam<Modules, WindowsModules>::get(); }
void Modules::setForTesting (Modules* fake) { Seam<Modules, WindowsModules>::setForTesting (fake); }

void* WindowsModules::load (const juce::String& fullPath)
{
    // A relative name would be looked up in the current folder and along PATH.
    const bool absolute = (fullPath.length() > 2 && fullPath[1] == ':' && (fullPath[2] == '\\' || fullPath[2] == '/'))
                          || fullPath.startsWith ("\\\\");
    if (! absolute)
        return nullptr;

    // No error dialog for a broken library: it is just skipped.
    const UINT previousMode = SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW (fullPath.toWideCharPointer(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    SetErrorMode (previousMode);
    return module;
}

void* WindowsModules::findFunction (void* module, const char* name)
{
    return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (module), name));
}

void WindowsModules::unload (void* module)
{
    FreeLibrary (static_cast<HMODULE> (module));
}
