// The tray menu: the two items it always had keep their ids and texts, and
// "History and quarantine…" sits between "Open Kestrix" and the separator.
#include "app/SysTrayComponent.h"

#include <gtest/gtest.h>

TEST (SysTrayMenu, ItemsInOrderWithTheirIds)
{
    struct Entry { int id; juce::String text; bool separator; };
    std::vector<Entry> entries;
    const auto menu = SysTrayComponent::createMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.push_back ({ item.itemID, item.text, item.isSeparator });
        // Separators are exempt, since only real items need to be clickable.
        EXPECT_TRUE (item.isSeparator || item.isEnabled) << item.text;
        EXPECT_FALSE (item.isTicked) << item.text;
        EXPECT_EQ (item.image, nullptr) << item.text;
    }
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[0].id, 1);
    EXPECT_EQ (entries[0].text, "Open Kestrix");
    // The ids run 1, 3, 2 down the menu, so a result must be matched by id and not by position.
    EXPECT_EQ (entries[1].id, 3);
    EXPECT_EQ (entries[1].text, juce::String (juce::CharPointer_UTF8 ("History and quarantine\xe2\x80\xa6")));
    // The three UTF-8 bytes must have become one ellipsis character.
    EXPECT_EQ (entries[1].text.getLastCharacter(), (juce::juce_wchar) 0x2026);
    EXPECT_TRUE (entries[2].separator);
    EXPECT_EQ (entries[3].id, 2);
    EXPECT_EQ (entries[3].text, "Exit");
}

// Hands the ids straight to the handler, so no menu has to open. A new juce::Component starts
// hidden, which is why visibility tells whether the open item acted.
TEST (SysTrayMenu, TheHistoryItemOpensTheHistoryAndOnlyIt)
{
    juce::Component window;
    // Declared before the tray, whose callback refers to it.
    int opened = 0;
    SysTrayComponent tray (window, [&] { ++opened; });
    tray.actOnMenuResult (SysTrayComponent::historyItem);
    EXPECT_EQ (opened, 1);
    EXPECT_FALSE (window.isVisible());
    tray.actOnMenuResult (0);   // dismissed
    EXPECT_EQ (opened, 1);
    tray.actOnMenuResult (SysTrayComponent::openItem);
    EXPECT_EQ (opened, 1);
    EXPECT_TRUE (window.isVisible());
}
