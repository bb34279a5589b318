// Asking the Windows shell to open things.
#pragma once

#include "platform/Seam.h"
#include <juce_core/juce_core.h>

class Shell
{
public:
    virtual ~Shell() = default;
    // ShellExecuteW "open" with no parameters, SW_SHOW; the result is not examined.
    virtual void open (const juce::String& target) = 0;

    static Shell& get();
    static void setForTesting (Shell* fake);
    using ScopedFake = Seam<Shell, class WindowsShell>::ScopedFake;
};

class WindowsShell : public Shell
{
public:
    void open (const juce::String& target) override;
};
