// Checks a panel's labels and buttons in the order the panel creates them: each one
// visible, at its bounds, with its text, named and styled as the panels make them.
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
    // What one child should look like; isButton selects which set of checks applies, and bounds
    // are relative to the panel.
    struct ExpectedPanelChild
    {
        bool isButton;
        const char* text;
        juce::Rectangle<int> bounds;
    };

    // The array's length is deduced, so the table alone sets how many children are expected. A
    // failed ASSERT leaves only this function; the calling test goes on.
    template <size_t count>
    void expectPanelChildren (juce::Component& panel, const ExpectedPanelChild (&children)[count])
    {
        // Checked first and fatally, so that every index used below has a child.
        ASSERT_EQ (panel.getNumChildComponents(), (int) count);
        for (int i = 0; i < (int) count; ++i)
        {
            // Adds the child's index to any failure in this turn, since the line number alone
            // would not tell which child it was.
            SCOPED_TRACE (testing::Message() << "child " << i);
            const auto& expected = children[i];
            auto* child = panel.getChildComponent (i);
            EXPECT_TRUE (child->isVisible());
            EXPECT_EQ (child->getBounds(), expected.bounds);
            if (expected.isButton)
            {
                auto* button = dynamic_cast<juce::TextButton*> (child);
                // A child of the wrong type gives null here and ends the check, leaving later
                // children unexamined.
                ASSERT_NE (button, nullptr);
                EXPECT_EQ (button->getName(), "new button");
                EXPECT_EQ (button->getButtonText(), expected.text);
                EXPECT_EQ (button->getTooltip(), "");
                continue;
            }
            auto* label = dynamic_cast<juce::Label*> (child);
            ASSERT_NE (label, nullptr);
            EXPECT_EQ (label->getName(), "new label");
            EXPECT_EQ (label->getText(), expected.text);
            EXPECT_EQ (label->getFont().getHeight(), 15.0f);
            EXPECT_EQ (label->getFont().getStyleFlags(), juce::Font::plain);
            EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
            EXPECT_FALSE (label->isEditableOnSingleClick());
            EXPECT_FALSE (label->isEditableOnDoubleClick());
            EXPECT_FALSE (label->doesLossOfFocusDiscardChanges());
            EXPECT_EQ (label->findColour (juce::TextEditor::textColourId), juce::Colours::black);
            // Fully transparent, so the alpha matters as well as the colour.
            EXPECT_EQ (label->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
        }
    }
}
