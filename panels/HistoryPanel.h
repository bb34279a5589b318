// The history window's content: every detection and what became of it, newest first,
// in a table that paints only the rows in view (ten thousand rows cost what a hundred
// do), the selected row's details, and Restore and Delete permanently for rows whose
// quarantined copy is still there. The rows are the history's own copy of its events,
// taken again only when the history has changed. Works with the keyboard alone:
// arrows move through the rows, Tab to the buttons, Enter or Space presses one,
// Delete asks to delete the selected copy, Escape closes the window.
// Message thread.
#pragma once

#include "panels/HistoryActions.h"
#include "quarantine/DetectionEvent.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class HistoryPanel : public juce::Component,
                     private juce::TableListBoxModel,
                     private juce::Button::Listener,
                     private juce::Timer
{
public:
    enum Column { timeColumn = 1, fileColumn, riskColumn, actionColumn };

    // onClose hides the window.
    HistoryPanel (DetectionHistory& history, HistoryActions& actions, std::function<void()> onClose);
    ~HistoryPanel() override;

    // Takes the rows again when the history has changed since they were taken.
    void refresh();
    // While shown the panel follows the history; hidden, it costs nothing.
    void setFollowing (bool shouldFollow);

    juce::TableListBox& getTable() noexcept { return table; }
    juce::Button& getRestoreButton() noexcept { return *restoreButton; }
    juce::Button& getDeleteButton() noexcept { return *deleteButton; }
    juce::Button& getCloseButton() noexcept { return *closeButton; }
    const std::vector<DetectionEvent>& getRows() const noexcept { return rows; }
    // The texts a row shows in a column; also what the cells paint. A quarantined row
    // says when its copy has since been restored or deleted for good.
    juce::String cellText (const DetectionEvent& event, int column) const;
    // The lines about the selected row under the table, separated by line feeds
    // (empty without a selection): its path, what found it, how it went.
    juce::String getDetailText() const;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;
    juce::String getCellTooltip (int row, int column) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    void reload();
    void paintDetail (juce::Graphics&);
    void updateButtons();
    const DetectionEvent* selectedRow() const;
    void act (bool restore);

    DetectionHistory& history;
    HistoryActions& actions;
    const std::function<void()> onClose;

    std::vector<DetectionEvent> rows;
    juce::uint64 rowsTakenAt = 0;
    bool rowsTaken = false;
    bool selectedInQuarantine = false;
    // What later became of each quarantined copy the rows name (restored, deleted for good).
    std::map<juce::String, DetectionEvent::Action> laterActs;
    juce::StringArray detailLines;
    juce::Rectangle<int> detailArea;

    juce::TableListBox table;
    std::unique_ptr<juce::TextButton> restoreButton, deleteButton, closeButton;
    juce::Label countLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryPanel)
};
