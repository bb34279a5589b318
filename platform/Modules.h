// Loading plug-in libraries by full path.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>

class Modules
{
public:
    virtual ~Modules() = default;
    // Dependencies resolve from the library's own folder, never the current directory.
    virtual void* load (const juce::String& fullPath) = 0;
    virtual void* findFunction (void* module, const char* name) = 0;
    virtual void unload (void* module) = 0;

    static Modules& get();
    static void setForTesting (Modules* fake);
    using ScopedFake = Seam<Modules, class WindowsModules>::ScopedFake;
};

class WindowsModules : public Modules
{
public:
    void* load (const juce::String& fullPath) override;
    void* findFunction (void* module, const char* name) override;
    void unload (void* module) override;
};
