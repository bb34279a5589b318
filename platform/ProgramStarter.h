// Starting a program that runs on its own, without waiting for it.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>

class ProgramStarter
{
public:
    virtual ~ProgramStarter() = default;
    // ShellExecuteW "open" of `program` (a full path) with `parameters`, no owner
    // window, no working folder given, shown normally; the result is not examined.
    virtual void start (const juce::String& program, const juce::String& parameters) = 0;

    static ProgramStarter& get();
    static void setForTesting (ProgramStarter* fake);
    using ScopedFake = Seam<ProgramStarter, class WindowsProgramStarter>::ScopedFake;

    // The system folder, such as C:\Windows\system32 (GetSystemDirectoryW).
    static juce::String systemFolder();
};

class WindowsProgramStarter : public ProgramStarter
{
public:
    void start (const juce::String& program, const juce::String& parameters) override;
};
