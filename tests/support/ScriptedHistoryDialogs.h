// The history window's questions answered from scripts, with what was shown kept.
#pragma once

#include "panels/HistoryActions.h"

#include <gtest/gtest.h>
#include <deque>
#include <vector>

namespace TestSupport
{
    // Answers questions and folder choices from scripts, and keeps what was shown.
    struct ScriptedDialogs : HistoryActions::Dialogs
    {
        using Kind = HistoryActions::Dialogs::Kind;

        // One entry for either kind of call: question is true from ask() and false from tell(), so
        // the list keeps their common order.
        struct Shown
        {
            bool question;
            Kind kind;
            juce::String title, message;
        };

        // Used from the front, one per question. Leftover answers raise no failure here; a test
        // that cares must check that the queue is empty.
        std::deque<bool> answers;
        std::deque<juce::File> folders;
        std::vector<Shown> shown;
        // The folder each chooser was opened at; choosers do not appear in shown.
        std::vector<juce::File> chooserStartedAt;

        bool ask (Kind kind, const juce::String& title, const juce::String& message) override
        {
            // Recorded before the script is consulted, so even an unexpected question is kept.
            shown.push_back ({ true, kind, title, message });
            if (answers.empty())
            {
                ADD_FAILURE() << "unexpected question: " << title << ": " << message;
                // The failure does not stop the code under test, which needs some answer and gets
                // a no.
                return false;
            }
            const auto answer = answers.front();
            answers.pop_front();
            return answer;
        }

        void tell (Kind kind, const juce::String& title, const juce::String& message) override
        {
            shown.push_back ({ false, kind, title, message });
        }

        juce::File chooseFolder (const juce::File& initial) override
        {
            chooserStartedAt.push_back (initial);
            if (folders.empty())
            {
                ADD_FAILURE() << "unexpected folder chooser";
                // An empty File stands for no choice, again with the failure already noted.
                return {};
            }
            // Copied before the pop, which destroys the queue's own element.
            const auto folder = folders.front();
            folders.pop_front();
            return folder;
        }

        // Titles of questions and messages together, in order, for comparing a whole run at once.
        juce::StringArray titles() const
        {
            juce::StringArray result;
            for (const auto& s : shown)
                result.add (s.title);
            return result;
        }
    };

}
