// The history window's table and buttons: the rows as the history holds them, newest
// first, the buttons only for copies still in the quarantine, following the history
// as it grows, and the keyboard alone reaching everything.
#include "panels/HistoryPanel.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "settings/DefinitionDatabase.h"

#include "MessageLoop.h"
#include "ScriptedHistoryDialogs.h"

#include <gtest/gtest.h>

namespace
{
    // Drives a HistoryPanel over a quarantine store, a history and a definitions database that
    // live in a temporary folder, with scripted answers for the dialogs. A test writes events with
    // record(), builds the panel with makePanel(), then compares its rows, cell texts, selection
    // and button states. An event recorded while the panel exists appears in its rows after
    // refresh(). Button clicks and dialogs complete on the message loop, so a test has to pump
    // until their result shows.
    class HistoryPanelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The random suffix keeps runs apart, so files left by an aborted run cannot show up
            // as history here.
            folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("kx-history-panel-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
            ASSERT_TRUE (folder.createDirectory());
            store = std::make_unique<QuarantineStore> (folder.getChildFile ("Quarantine"));
            history = std::make_unique<DetectionHistory> (folder.getChildFile ("history.txt"));
            definitions = std::make_unique<DefinitionDatabase> (folder.getChildFile ("definitions.xml"));
            // Comes last because it is given the store, the history and the definitions by
            // dereferencing their pointers, which must already be set.
            actions = std::make_unique<HistoryActions> (*store, *history, *definitions, dialogs);
        }

        void TearDown() override
        {
            // The panel was built on the actions, and the actions on the store and history, so
            // they are taken down in the reverse order.
            panel.reset();
            actions.reset();
            folder.deleteRecursively();
        }

        // An event at the given second; with a copy in the quarantine when asked.
        DetectionEvent record (int second, DetectionEvent::Action action, const juce::String& name, bool withCopy)
        {
            DetectionEvent event;
            // JUCE counts months from 0, so 11 is December. The final true means local time, as in
            // the time column's check below.
            event.timeMs = juce::Time (2026, 11, 19, 8, 0, second, 0, true).toMilliseconds();
            event.action = action;
            event.how = DetectionEvent::How::silent;
            event.path = folder.getChildFile (name).getFullPathName();
            // Made from the file name, so each row's expected risk text can be told from its file.
            event.risk = "Worm." + name;
            event.matchedBy = "definition";
            if (withCopy)
            {
                QuarantineItem item;
                item.originalPath = event.path;
                // The stream reads the string's own buffer without copying it, so name must
                // outlive it. The stored content is the name's UTF-8 bytes without the terminator.
                juce::MemoryInputStream bytes (name.toRawUTF8(), (size_t) name.getNumBytesAsUTF8(), false);
                // The id links the event to its copy and must be set before the history records
                // the event. Without a copy it keeps its default.
                event.quarantineId = store->store (item, bytes);
                // EXPECT, because gtest's ASSERT macros only compile in functions that return
                // void.
                EXPECT_TRUE (event.quarantineId.isNotEmpty());
            }
            history->record (event);
            return event;
        }

        // Not part of SetUp, so a test can fill the history first and check what the panel shows
        // from the start.
        void makePanel()
        {
            panel = std::make_unique<HistoryPanel> (*history, *actions, [this] { ++closes; });
        }

        // Asks the panel for each row's text in display order, so nothing has to be painted to
        // check a column.
        juce::StringArray column (int id) const
        {
            juce::StringArray texts;
            for (const auto& row : panel->getRows())
                texts.add (panel->cellText (row, id));
            return texts;
        }

        juce::File folder;
        TestSupport::ScriptedDialogs dialogs;
        std::unique_ptr<QuarantineStore> store;
        std::unique_ptr<DetectionHistory> history;
        std::unique_ptr<DefinitionDatabase> definitions;
        std::unique_ptr<HistoryActions> actions;
        std::unique_ptr<HistoryPanel> panel;
        int closes = 0;
    };
}

// The four events cover the cases: never copied (seconds 1 and 4), copied and still stored (2),
// copied but removed since (3).
TEST_F (HistoryPanelTest, RowsAreNewestFirstAndOnlyCopiesStillThereCanBeActedOn)
{
    using Action = DetectionEvent::Action;
    record (1, Action::ignored, "ignored.exe", false);
    record (2, Action::deleted, "kept.exe", true);
    const auto gone = record (3, Action::deleted, "gone.exe", true);
    record (4, Action::notRemoved, "stuck.exe", false);
    // Removed directly from the store, so the history gets no event about it. The row still reads
    // "Quarantined", and only the store can tell that its buttons must be grey.
    ASSERT_TRUE (store->remove (gone.quarantineId));   // deleted for good since

    makePanel();
    juce::StringArray paths;
    for (auto* name : { "stuck.exe", "gone.exe", "kept.exe", "ignored.exe" })
        paths.add (folder.getChildFile (name).getFullPathName());
    // The expected names stand in the reverse of the order they were recorded in.
    EXPECT_EQ (column (HistoryPanel::fileColumn), paths);
    EXPECT_EQ (column (HistoryPanel::actionColumn),
               juce::StringArray ({ "Could not be removed", "Quarantined", "Quarantined", "Ignored" }));
    EXPECT_EQ (column (HistoryPanel::riskColumn),
               juce::StringArray ({ "Worm.stuck.exe", "Worm.gone.exe", "Worm.kept.exe", "Worm.ignored.exe" }));
    // Row 0 is the event of second 4, so the text ends in 08:00:04.
    EXPECT_EQ (column (HistoryPanel::timeColumn)[0],
               juce::Time (2026, 11, 19, 8, 0, 4, 0, true).formatted ("%Y-%m-%d %H:%M:%S"));

    // The newest row is selected at the start; the buttons follow the selection.
    EXPECT_EQ (panel->getTable().getSelectedRow(), 0);
    // Only row 2, kept.exe, has a copy left. Row 1, gone.exe, has an id but nothing behind it.
    const bool enabled[] = { false, false, true, false };
    for (int row = 0; row < 4; ++row)
    {
        panel->getTable().selectRow (row);
        EXPECT_EQ (panel->getRestoreButton().isEnabled(), enabled[row]) << row;
        EXPECT_EQ (panel->getDeleteButton().isEnabled(), enabled[row]) << row;
    }
    panel->getTable().selectRow (2);
    // Rows 1 and 2 have the same action text, so the detail text is what tells the user whether a
    // copy remains.
    EXPECT_TRUE (panel->getDetailText().contains ("a copy is in the quarantine"));
    panel->getTable().selectRow (1);
    EXPECT_TRUE (panel->getDetailText().contains ("no copy left in the quarantine"));
    EXPECT_TRUE (panel->getDetailText().startsWith (gone.path + "\n"));
}

TEST_F (HistoryPanelTest, FollowsTheHistoryAndKeepsTheSelectedEvent)
{
    const auto chosen = record (1, DetectionEvent::Action::deleted, "chosen.exe", true);
    record (2, DetectionEvent::Action::ignored, "later.exe", false);
    makePanel();
    panel->getTable().selectRow (1);
    ASSERT_TRUE (panel->getRestoreButton().isEnabled());

    // A scan records while the window is open: the new row comes on top, the user's
    // row stays selected.
    record (3, DetectionEvent::Action::ignored, "newest.exe", false);
    // Recording alone leaves the panel's rows as they were; the third one arrives with refresh().
    EXPECT_EQ (panel->getRows().size(), 2u);
    panel->refresh();
    ASSERT_EQ (panel->getRows().size(), 3u);
    EXPECT_EQ (panel->getRows()[0].path, folder.getChildFile ("newest.exe").getFullPathName());
    // The selection follows the event and not the index: chosen.exe moved from row 1 to row 2 when
    // a row came in above it.
    EXPECT_EQ (panel->getTable().getSelectedRow(), 2);
    EXPECT_TRUE (panel->getRestoreButton().isEnabled());

    // Nothing changed: the rows are not taken again.
    const auto* before = panel->getRows().data();
    panel->refresh();
    // Compares the address of the row storage, because equal contents would not show whether the
    // rows had been fetched again.
    EXPECT_EQ (panel->getRows().data(), before);

    // Deleted for good from here: the event stays selected, the buttons go grey.
    dialogs.answers = { true };
    // The scripted true confirms the deletion. triggerClick() only posts a message, so nothing has
    // happened yet when it returns.
    panel->getDeleteButton().triggerClick();
    // The deletion is an event of its own: three rows become four, and chosen.exe moves from row 2
    // to row 3.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return panel->getRows().size() == 4; }));
    EXPECT_EQ (panel->getRows()[0].action, DetectionEvent::Action::deletedPermanently);
    EXPECT_EQ (panel->getRows()[3].path, chosen.path);
    EXPECT_EQ (panel->getTable().getSelectedRow(), 3);
    EXPECT_FALSE (panel->getRestoreButton().isEnabled());
    EXPECT_FALSE (panel->getDeleteButton().isEnabled());
    // The old event keeps its action, but its text now tells of the deletion. In the first test,
    // where the history held no deletion event, the text stayed "Quarantined".
    EXPECT_EQ (panel->cellText (panel->getRows()[3], HistoryPanel::actionColumn), "Quarantined, since deleted");
    EXPECT_EQ (panel->cellText (panel->getRows()[0], HistoryPanel::actionColumn), "Deleted permanently");
}

TEST_F (HistoryPanelTest, TheKeyboardAloneReachesEveryButtonAndCloses)
{
    const auto row = record (1, DetectionEvent::Action::deleted, "virus.exe", true);
    makePanel();
    panel->addToDesktop (0);
    panel->setVisible (true);

    // Tab order: the table, Restore, Delete permanently, Close; grey buttons are passed over.
    auto traverser = panel->createKeyboardFocusTraverser();
    auto& table = panel->getTable();
    // The only row is selected and has its copy, so both action buttons are enabled and take part
    // in the tab order.
    EXPECT_EQ (traverser->getNextComponent (&table), &panel->getRestoreButton());
    EXPECT_EQ (traverser->getNextComponent (&panel->getRestoreButton()), &panel->getDeleteButton());
    EXPECT_EQ (traverser->getNextComponent (&panel->getDeleteButton()), &panel->getCloseButton());
    EXPECT_EQ (traverser->getDefaultComponent (panel.get()), &table);

    // Space presses a button as Enter does.
    dialogs.answers = { false };
    // Called through the public Component interface; the call is virtual, so the button's own key
    // handling runs.
    EXPECT_TRUE (static_cast<juce::Component&> (panel->getDeleteButton()).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    // The dialog appears from the message loop. It is answered with no, so the copy stays, which
    // the Restore check further down relies on.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! dialogs.shown.empty(); }));
    EXPECT_EQ (dialogs.shown[0].title, "Delete permanently");
    EXPECT_TRUE (dialogs.shown[0].message.contains (row.path));

    // The arrow keys move through the rows (the table's own keys).
    record (2, DetectionEvent::Action::ignored, "other.exe", false);
    panel->refresh();
    table.selectRow (0);
    // other.exe is now row 0 and virus.exe row 1, so one step down reaches the row with a copy.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (table.getSelectedRow(), 1);
    EXPECT_TRUE (panel->getRestoreButton().isEnabled());

    // Sent to the panel itself; the close callback given in makePanel() counts it.
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    panel->getTable().selectRow (0);
    // other.exe has no copy, so Restore and Delete are grey and Tab goes from the table straight
    // to Close.
    EXPECT_EQ (traverser->getNextComponent (&table), &panel->getCloseButton());
    panel->removeFromDesktop();
}
