/*
 * Builds four rows from a constant table and runs the tool of the row whose button is clicked. The
 * constructor copies the places and the tool of each table entry into the row of the same index,
 * then sizes the panel so that resized() places the children. Everything a click needs is
 * therefore in the row itself.
 */
#include "panels/UpdateGUI.h"
#include "panels/PanelSize.h"
#include "updates/CustomDefinitionTools.h"
#include "settings/DefinitionDatabase.h"
#include "updates/OnlineUpdateTask.h"

namespace
{
    struct RowLayout
    {
        const char* labelText;
        juce::Rectangle<int> labelBounds;
        const char* buttonText;
        juce::Rectangle<int> buttonBounds;
        void (*tool)();   // none for the online update, which needs the front end
    };

    // Indexed like UpdateGUI::rows. Labels start every 72 pixels (48, 120, 192, 264), and each
    // button lies 32 below the top of its label.
    const RowLayout layout[] = {
        { "Press online button to update your definition database via internet.", { 16, 48, 424, 24 },
          "Online", { 328, 80, 104, 32 }, nullptr },
        { "Press manual button to update your definition database via file.", { 16, 120, 416, 24 },
          "Manual", { 328, 152, 104, 32 }, &loadCustomDefinitions },
        { "Press custom button to add virus file into definition database.", { 16, 192, 448, 24 },
          "Custom...", { 328, 224, 104, 32 }, &addVirusFileDefinition },
        { "Press backup button to save your custom definitions.", { 16, 264, 336, 24 },
          "Backup", { 328, 296, 104, 32 }, &backupCustomDefinitions },
    };

    // The children are made in this order of rows: custom, backup, manual, online.
    constexpr int creationOrder[] = { 2, 3, 1, 0 };
}

UpdateGUI::UpdateGUI (ScanFrontEnd& frontEnd)
{
    // The order decides how the children are stacked, not where they stand. Each index must occur
    // once: a row left out would keep null pointers, which resized() and the destructor
    // dereference.
    for (const auto r : creationOrder)
    {
        auto& row = rows[r];
        row.labelBounds = layout[r].labelBounds;
        row.buttonBounds = layout[r].buttonBounds;
        // A null tool marks the online row. Its lambda keeps a reference to the front end, which
        // must outlive this panel, and fetches the database at the click rather than now.
        if (layout[r].tool != nullptr)
            row.tool = layout[r].tool;
        else
            row.tool = [&frontEnd] { runOnlineUpdate (frontEnd, *DefinitionDatabase::getInstance()); };

        row.label = std::make_unique<PanelLabel> (layout[r].labelText);
        addAndMakeVisible (*row.label);

        row.button = std::make_unique<juce::TextButton> ("new button");
        row.button->setTooltip ({});
        row.button->setButtonText (layout[r].buttonText);
        row.button->addListener (this);
        addAndMakeVisible (*row.button);
    }

    // Triggers resized(), so it has to come after the loop has filled every row.
    setSize (PanelSize::width, PanelSize::height);
}

UpdateGUI::~UpdateGUI()
{
    // The rows are destroyed after this body, so the buttons still exist here.
    for (auto& row : rows)
        row.button->removeListener (this);
}

void UpdateGUI::paint (juce::Graphics&)
{
    // Transparent: the content area's background shows through.
}

void UpdateGUI::resized()
{
    // Fixed places, whatever the panel's size.
    for (auto& row : rows)
    {
        row.label->setBounds (row.labelBounds);
        row.button->setBounds (row.buttonBounds);
    }
}

void UpdateGUI::buttonClicked (juce::Button* button)
{
    for (auto& row : rows)
        if (button == row.button.get())
        {
            row.tool();   // modal: returns when the tool has finished
            return;
        }
}
