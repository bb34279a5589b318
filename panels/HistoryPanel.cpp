/*
 * Shows the recorded detections as a table and lets the user restore or delete a quarantined copy.
 * reload copies the events into rows, and the cells, tooltips and details are drawn from that
 * copy. A changed selection leads to updateButtons, which asks the actions whether the copy still
 * exists and rebuilds the detail lines. A button or the Delete key goes through act, which runs
 * the chosen action and then refreshes. While the panel follows, a timer calls refresh, which
 * reloads once the history's change count has moved.
 */
#include "panels/HistoryPanel.h"
#include "quarantine/DetectionHistory.h"

namespace
{
    const juce::Colour barColour (0xFFF5C305);      // the main window's navigation bar
    const juce::Colour amber (0xFFF3C450);          // buttons, highlights
    const juce::Colour stripe (0xFFFDF6E3);         // every other row
    const juce::Colour headerColour (0xFFF9E4A8);
    // getDetailText builds three lines, so the count here must match it: 3 lines of 17 pixels
    // reserve 51 under the table.
    constexpr int bandHeight = 48, margin = 12, buttonHeight = 30, detailLineHeight = 17, detailLineCount = 3;
    constexpr int followIntervalMs = 300;

    // Enter presses a JUCE button; Space does so too on Windows, and here.
    class KeyboardButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;

        bool keyPressed (const juce::KeyPress& key) override
        {
            if (isEnabled() && key == juce::KeyPress::spaceKey)
            {
                triggerClick();
                return true;
            }
            return juce::TextButton::keyPressed (key);
        }
    };

    // A path too long for its cell keeps its end (the file's name) and loses its start.
    juce::String elideFront (const juce::String& text, const juce::Font& font, int width)
    {
        if (font.getStringWidth (text) <= width)
            return text;
        const auto dots = juce::String::charToString ((juce::juce_wchar) 0x2026);
        // Searches for the largest number of trailing characters that still fits behind the dots.
        // At zero not even one fits, and the dots stand alone.
        int low = 0, high = text.length();
        while (low < high)
        {
            // Rounded up so that the range shrinks each time: with low 3 and high 4 this tries 4,
            // where rounding down would try 3, set low to 3 and loop for ever.
            const auto keep = (low + high + 1) / 2;
            if (font.getStringWidth (dots + text.substring (text.length() - keep)) <= width)
                low = keep;
            else
                high = keep - 1;
        }
        return dots + text.substring (text.length() - low);
    }

    juce::String howText (DetectionEvent::How how)
    {
        switch (how)
        {
            case DetectionEvent::How::prompt:    return "answered in the prompt";
            case DetectionEvent::How::deleteAll: return "Delete all";
            case DetectionEvent::How::silent:    return "silent mode";
            case DetectionEvent::How::user:      return "by you";
            case DetectionEvent::How::none:      break;
        }
        return {};
    }

    juce::String foundByText (const DetectionEvent& event)
    {
        if (event.action == DetectionEvent::Action::definitionAdded)
            return event.origin.isNotEmpty() ? "definition made from " + event.origin : juce::String();
        if (event.matchedBy.isEmpty())
            return {};
        if (event.matchedBy == "custom definition")
            return event.origin.isNotEmpty() ? "found by the custom definition made from " + event.origin
                                             : "found by a custom definition";
        if (event.matchedBy == "definition")
            return "found by a definition";
        return "found by " + event.matchedBy;
    }

    // "1 event", "10,000 events".
    juce::String countText (size_t count)
    {
        auto digits = juce::String ((juce::int64) count);
        // Commas go in from the right, so the positions still to come stay valid: 1234567 becomes
        // 1234,567 at 4 and 1,234,567 at 1. Stopping at 0 keeps 100 from becoming ,100.
        for (auto at = digits.length() - 3; at > 0; at -= 3)
            digits = digits.substring (0, at) + "," + digits.substring (at);
        return digits + (count == 1 ? " event" : " events");
    }

    // Events are matched by value since their positions shift when newer ones arrive. Two events
    // alike in these four fields count as one.
    bool sameEvent (const DetectionEvent& a, const DetectionEvent& b)
    {
        return a.timeMs == b.timeMs && a.action == b.action && a.path == b.path && a.quarantineId == b.quarantineId;
    }
}

HistoryPanel::HistoryPanel (DetectionHistory& historyToShow, HistoryActions& actionsToUse, std::function<void()> close)
    : history (historyToShow), actions (actionsToUse), onClose (std::move (close)),
      table ("history table", this)
{
    auto& header = table.getHeader();
    // Without the sortable flag, a click on a heading leaves the rows in the history's order.
    const int columnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable;
    header.addColumn ("Time", timeColumn, 140, 120, 200, columnFlags);
    header.addColumn ("File", fileColumn, 290, 120, -1, columnFlags);
    header.addColumn ("Risk", riskColumn, 120, 60, -1, columnFlags);
    header.addColumn ("Action", actionColumn, 200, 80, -1, columnFlags);
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, headerColour);
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colours::black);
    header.setColour (juce::TableHeaderComponent::outlineColourId, amber.darker (0.6f));
    table.setHeaderHeight (24);
    table.setRowHeight (22);
    table.setMultipleSelectionEnabled (false);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::white);
    table.setColour (juce::ListBox::outlineColourId, amber.darker (0.6f));
    table.setOutlineThickness (1);
    table.setWantsKeyboardFocus (true);
    table.setTitle ("History");
    table.getViewport()->setScrollBarsShown (true, false);   // the columns stretch to the width
    addAndMakeVisible (table);

    const auto makeButton = [this] (const juce::String& text)
    {
        auto button = std::make_unique<KeyboardButton> (text);
        button->addListener (this);
        addAndMakeVisible (button.get());
        return std::unique_ptr<juce::TextButton> (std::move (button));
    };
    restoreButton = makeButton ("Restore");
    deleteButton = makeButton ("Delete permanently");
    closeButton = makeButton ("Close");
    // The order a user tabs through: the rows, then the buttons left to right.
    table.setExplicitFocusOrder (1);
    restoreButton->setExplicitFocusOrder (2);
    deleteButton->setExplicitFocusOrder (3);
    closeButton->setExplicitFocusOrder (4);

    countLabel.setFont (juce::Font (14.0f));
    countLabel.setJustificationType (juce::Justification::centredRight);
    countLabel.setColour (juce::Label::textColourId, juce::Colours::black);
    addAndMakeVisible (countLabel);

    // setSize calls resized, which places the table, the label and all three buttons, so they have
    // to exist by now.
    setSize (780, 480);
    reload();
    if (! rows.empty())
        table.selectRow (0);
    updateButtons();
}

HistoryPanel::~HistoryPanel()
{
    stopTimer();
}

void HistoryPanel::setFollowing (bool shouldFollow)
{
    if (shouldFollow)
    {
        refresh();
        startTimer (followIntervalMs);
    }
    else
        stopTimer();
}

void HistoryPanel::timerCallback()
{
    refresh();
}

void HistoryPanel::refresh()
{
    // A count of 0 would equal the starting value of rowsTakenAt; the flag keeps that from passing
    // for rows already taken.
    if (! rowsTaken || history.getChangeCount() != rowsTakenAt)
        reload();
}

void HistoryPanel::reload()
{
    std::unique_ptr<DetectionEvent> kept;
    // The selected event is copied because the pointer leads into rows, which are replaced below.
    if (const auto* selected = selectedRow())
        kept = std::make_unique<DetectionEvent> (*selected);

    // Counted before the copy: a change made while it is taken shows at the next look.
    rowsTakenAt = history.getChangeCount();
    rows = history.newestFirst();
    rowsTaken = true;
    laterActs.clear();
    for (const auto& row : rows)
        if (row.quarantineId.isNotEmpty()
            && (row.action == DetectionEvent::Action::restored || row.action == DetectionEvent::Action::deletedPermanently))
            laterActs.emplace (row.quarantineId, row.action);   // newest first: the first one stays
    // The table has to learn the new row count before a row is selected below. The repaint covers
    // rows whose number stayed the same while their contents changed.
    table.updateContent();
    table.repaint();
    countLabel.setText (countText (rows.size()), juce::dontSendNotification);

    if (kept != nullptr)
    {
        // The selection follows the event, not the position: when one newer event arrives, row 3
        // is found again at 4. The table is told not to scroll, so the view does not jump on a
        // timer tick.
        const auto found = std::find_if (rows.begin(), rows.end(), [&] (const DetectionEvent& e) { return sameEvent (e, *kept); });
        if (found != rows.end())
            table.selectRow ((int) (found - rows.begin()), true, true);
        else
            table.deselectAllRows();
    }
    // Needed even when the selected row number is unchanged, since no selection callback need come
    // then and the copy may have gone.
    updateButtons();
}

const DetectionEvent* HistoryPanel::selectedRow() const
{
    // The table gives -1 without a selection, and its number can lie past the end while rows are
    // newer than what the table knows. The pointer holds until rows are next replaced.
    const auto row = table.getSelectedRow();
    return row >= 0 && (size_t) row < rows.size() ? &rows[(size_t) row] : nullptr;
}

void HistoryPanel::updateButtons()
{
    const auto* row = selectedRow();
    QuarantineItem item;
    // Without a row the test stops before findItem. The result is kept because getDetailText reads
    // it, so it must be set before the detail lines are built.
    selectedInQuarantine = row != nullptr && actions.findItem (*row, item);
    restoreButton->setEnabled (selectedInQuarantine);
    deleteButton->setEnabled (selectedInQuarantine);
    detailLines = juce::StringArray::fromLines (getDetailText());
    repaint (detailArea);
}

// With a selection the text has three lines even if the middle one is empty. For example, drive
// E:, a user's choice and a lost copy end it with "Scan of E:; by you; no copy left in the
// quarantine".
juce::String HistoryPanel::getDetailText() const
{
    const auto* row = selectedRow();
    if (row == nullptr)
        return {};

    const auto capitalised = [] (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    };
    juce::StringArray how;
    if (row->drive.isNotEmpty())
        how.add ("scan of " + row->drive);
    how.add (howText (row->how));
    if (row->quarantineId.isNotEmpty())
        how.add (selectedInQuarantine ? "a copy is in the quarantine" : "no copy left in the quarantine");
    how.removeEmptyStrings();
    return row->path + "\n" + capitalised (foundByText (*row)) + "\n" + capitalised (how.joinIntoString ("; "));
}

juce::String HistoryPanel::cellText (const DetectionEvent& event, int column) const
{
    switch (column)
    {
        case timeColumn:   return juce::Time (event.timeMs).formatted ("%Y-%m-%d %H:%M:%S");
        case fileColumn:   return event.path;
        case riskColumn:   return event.risk;
        case actionColumn:
        {
            // Just the deleted row looks up what came later. A restored row with an id is itself
            // in laterActs and would otherwise read as restored, since restored.
            const auto later = event.action == DetectionEvent::Action::deleted && event.quarantineId.isNotEmpty()
                                   ? laterActs.find (event.quarantineId) : laterActs.end();
            if (later == laterActs.end())
                return DetectionEvent::describe (event.action);
            return DetectionEvent::describe (event.action) + ", since "
                 + (later->second == DetectionEvent::Action::restored ? "restored" : "deleted");
        }
        default:           break;
    }
    return {};
}

int HistoryPanel::getNumRows()
{
    return (int) rows.size();
}

void HistoryPanel::paintRowBackground (juce::Graphics& g, int row, int, int, bool selected)
{
    if (selected)
        g.fillAll (amber);
    else if (row % 2 == 1)
        g.fillAll (stripe);
}

void HistoryPanel::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    if (row < 0 || (size_t) row >= rows.size())
        return;
    const juce::Font font (14.0f);
    g.setFont (font);
    g.setColour (juce::Colours::black);
    const auto text = cellText (rows[(size_t) row], column);
    // 4 pixels are left free on either side. elideFront has to measure with the font set above, or
    // the shortened path would not match the drawn width.
    const auto textWidth = width - 8;
    g.drawText (column == fileColumn ? elideFront (text, font, textWidth) : text,
                4, 0, textWidth, height, juce::Justification::centredLeft, true);
}

juce::String HistoryPanel::getCellTooltip (int row, int column)
{
    return row >= 0 && (size_t) row < rows.size() && column == fileColumn ? rows[(size_t) row].path : juce::String();
}

void HistoryPanel::selectedRowsChanged (int)
{
    updateButtons();
}

void HistoryPanel::deleteKeyPressed (int)
{
    // The table passes the key on whatever the button's state, so the same condition is tested
    // here.
    if (deleteButton->isEnabled())
        act (false);
}

void HistoryPanel::buttonClicked (juce::Button* button)
{
    if (button == restoreButton.get())
        act (true);
    else if (button == deleteButton.get())
        act (false);
    else if (button == closeButton.get() && onClose != nullptr)
        onClose();
}

void HistoryPanel::act (bool restore)
{
    const auto* row = selectedRow();
    if (row == nullptr)
        return;
    // A copy: the rows may be taken again while the boxes are open.
    const auto chosen = *row;
    // Running the action may end with this panel gone; self turns null then, and no member may be
    // touched.
    juce::Component::SafePointer<HistoryPanel> self (this);
    if (restore)
        actions.restore (chosen);
    else
        actions.deletePermanently (chosen);
    if (self == nullptr)
        return;
    // refresh does nothing while the history's count is unchanged, so the buttons are updated
    // separately. The focus then goes back to the table, as the button just pressed may now be
    // disabled.
    refresh();
    updateButtons();
    table.grabKeyboardFocus();
}

bool HistoryPanel::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey && onClose != nullptr)
    {
        onClose();
        return true;
    }
    return false;
}

void HistoryPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    g.setColour (barColour);
    g.fillRect (0, 0, getWidth(), bandHeight);
    g.setColour (juce::Colours::black);
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    // The title ends short of the count: at a width of 780 it runs from 16 to 576, and the label
    // starts at 580.
    g.drawText ("What the scans found, and what became of it", margin + 4, 0, getWidth() - 220, bandHeight,
                juce::Justification::centredLeft, true);
    paintDetail (g);
}

void HistoryPanel::paintDetail (juce::Graphics& g)
{
    const juce::Font font (14.0f);
    g.setFont (font);
    g.setColour (juce::Colours::black);
    auto area = detailArea.withTrimmedLeft (5);   // level with the cells' text
    for (int i = 0; i < detailLines.size(); ++i)
    {
        const auto line = area.removeFromTop (detailLineHeight);
        // The path keeps its end; the other lines are squeezed a little, then cut.
        if (i == 0)
            g.drawText (elideFront (detailLines[i], font, line.getWidth()), line, juce::Justification::centredLeft, false);
        else
            g.drawFittedText (detailLines[i], line, juce::Justification::centredLeft, 1, 0.85f);
    }
}

void HistoryPanel::paintOverChildren (juce::Graphics& g)
{
    // Painted over the children because the table would cover anything drawn in paint.
    if (! rows.empty())
        return;
    g.setColour (juce::Colours::grey);
    g.setFont (juce::Font (15.0f));
    g.drawText ("Nothing has been found yet.", table.getBounds().withTrimmedTop (table.getHeaderHeight()),
                juce::Justification::centred, true);
}

void HistoryPanel::resized()
{
    auto area = getLocalBounds();
    auto band = area.removeFromTop (bandHeight);
    countLabel.setBounds (band.removeFromRight (200).withTrimmedRight (margin));

    // The pieces are cut from the bottom up and the table takes what remains: at 780 by 480 it
    // gets 756 by 313.
    area.reduce (margin, margin);
    auto buttons = area.removeFromBottom (buttonHeight);
    closeButton->setBounds (buttons.removeFromRight (90));
    buttons.removeFromRight (8);
    deleteButton->setBounds (buttons.removeFromRight (150));
    buttons.removeFromRight (8);
    restoreButton->setBounds (buttons.removeFromRight (110));

    area.removeFromBottom (8);
    detailArea = area.removeFromBottom (detailLineHeight * detailLineCount);
    area.removeFromBottom (6);
    table.setBounds (area);
}
