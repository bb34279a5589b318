// The "History and quarantine" window the tray menu opens: what every scan found and
// did, and the undoing of a deletion. Closing it (its button, "Close" or Escape) only
// hides it; the application owns it and deletes it at shutdown, before the stores.
// Message thread.
#pragma once

#include "panels/HistoryActions.h"
#include "panels/WindowedHistoryDialogs.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class HistoryPanel;

class HistoryWindow : public juce::DocumentWindow
{
public:
    static constexpr const char* title = "History and quarantine";

    HistoryWindow (DetectionHistory& history, QuarantineStore& store, DefinitionDatabase& definitions);
    ~HistoryWindow() override;

    // Shows the window (at the front, with the keyboard in its table) with the newest rows.
    void bringUp();

    HistoryPanel& getPanel() noexcept { return *panel; }

    void closeButtonPressed() override;
    void visibilityChanged() override;

private:
    WindowedHistoryDialogs dialogs;
    HistoryActions actions;
    HistoryPanel* panel = nullptr;   // the content component, owned by the window
    juce::TooltipWindow tooltips { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryWindow)
};
