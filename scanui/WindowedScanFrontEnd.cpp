/*
 * Passes the scanning core's requests on: questions and messages go to VerdictPrompts, progress
 * windows come from the ScanWindowManager. openProgress() wraps a window in an object that
 * forwards text, progress and cancel requests, and gives the window back to the manager when it is
 * closed or destroyed. The front end stores nothing but the reference to the manager.
 */
#include "scanui/WindowedScanFrontEnd.h"
#include "scanui/MessageThreadBridge.h"
#include "scanui/ScanWindow.h"
#include "scanui/ScanWindowManager.h"
#include "scanui/VerdictPrompts.h"

#include <utility>

namespace
{
    // A scan window, closed through its manager.
    class WindowProgress : public ScanProgress
    {
    public:
        WindowProgress (ScanWindowManager& managerToUse, ScanWindow& windowToUse)
            : manager (managerToUse), window (&windowToUse) {}
        // Gives back a window that was not closed explicitly, so dropping the progress object is
        // enough to free its slot.
        ~WindowProgress() override { close(); }

        void setInfoText (const juce::String& text) override { if (window != nullptr) window->setInfoText (text); }
        void setProgress (double value) override { if (window != nullptr) window->setProgress (value); }
        // After close() this answers false, even if a cancel was requested before.
        bool isCancelRequested() const override { return window != nullptr && window->isCancelRequested(); }

        void close() override
        {
            // The pointer is cleared before the manager deletes the window, so a second close(),
            // such as the destructor's after an explicit one, does nothing.
            if (auto* closing = std::exchange (window, nullptr))
                manager.closeScanWindow (closing);
        }

    private:
        ScanWindowManager& manager;
        ScanWindow* window;   // null once closed
    };

    juce::MessageBoxIconType iconOf (ScanFrontEnd::BoxIcon icon)
    {
        return icon == ScanFrontEnd::BoxIcon::warning ? juce::MessageBoxIconType::WarningIcon
                                                      : juce::MessageBoxIconType::InfoIcon;
    }
}

WindowedScanFrontEnd::WindowedScanFrontEnd (ScanWindowManager& windowsToUse)
    : windows (windowsToUse)
{
}

ScanFrontEnd::VirusAnswer WindowedScanFrontEnd::askVirusFound (const juce::String& path, const juce::String& risk,
                                                               const juce::String& sha1, const juce::String& md5)
{
    switch (VerdictPrompts::askVirusFound (path, risk, sha1, md5))
    {
        case VerdictPrompts::deleteAllAnswer: return VirusAnswer::deleteAll;
        case VerdictPrompts::deleteAnswer:    return VirusAnswer::deleteFile;
        case VerdictPrompts::ignoreAnswer:    return VirusAnswer::ignore;
        case VerdictPrompts::ignoreAllAnswer: return VirusAnswer::ignoreAll;
        // Takes 0, the value for a prompt that was not answered, and any number without a case.
        default:                              return VirusAnswer::none;
    }
}

bool WindowedScanFrontEnd::askYesNo (const juce::String& title, const juce::String& message)
{
    return VerdictPrompts::askYesNo (title, message);
}

void WindowedScanFrontEnd::showBox (const Box& box, const std::function<bool()>& withdrawUnshownWhen)
{
    VerdictPrompts::showMessage (iconOf (box.icon), box.title, box.message, box.button, withdrawUnshownWhen);
}

std::unique_ptr<ScanProgress> WindowedScanFrontEnd::openProgress()
{
    auto* window = windows.openScanWindow();
    // No window is given once the bridge is closed, so callers must be ready for a null progress.
    if (window == nullptr)
        return nullptr;
    return std::make_unique<WindowProgress> (windows, *window);
}

void WindowedScanFrontEnd::close()
{
    MessageThreadBridge::close();
}

bool WindowedScanFrontEnd::isClosed() const
{
    return MessageThreadBridge::isClosed();
}
