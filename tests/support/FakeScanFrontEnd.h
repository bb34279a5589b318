// A front end for the scanning core without any window: it records every question and
// box in order and answers from a list of button texts (or a function), on whatever
// thread asks. The decision tables run against it directly on the test's thread.
#pragma once

#include "scanning/ScanFrontEnd.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace TestSupport
{
    class FakeScanFrontEnd : public ScanFrontEnd
    {
    public:
        enum class Kind { virusFound, yesNo, box };

        // One question or box as the core asked for it.
        struct Asked
        {
            Kind kind = Kind::box;
            juce::String title, message;             // yes/no and boxes
            juce::String path, risk, sha1, md5;      // the virus prompt
            BoxIcon icon = BoxIcon::info;            // boxes
            juce::String button;                     // boxes
        };

        // Closing the prompt without a button.
        static constexpr const char* closeBox = "<close>";
        // The button text to press for the index-th question; closeBox for none.
        using Decision = std::function<juce::String (const Asked&, int index)>;

        // Answers in order; a question beyond the list fails the test.
        explicit FakeScanFrontEnd (juce::StringArray answersInOrder = {})
            : decide ([answersInOrder] (const Asked& question, int index)
              {
                  if (index < answersInOrder.size())
                      return answersInOrder[index];
                  ADD_FAILURE() << "an unexpected question: " << question.title << " / " << question.message << question.path;
                  return juce::String (closeBox);
              })
        {
        }

        explicit FakeScanFrontEnd (Decision decision) : decide (std::move (decision)) {}

        VirusAnswer askVirusFound (const juce::String& path, const juce::String& risk,
                                   const juce::String& sha1, const juce::String& md5) override
        {
            Asked question;
            question.kind = Kind::virusFound;
            question.path = path;
            question.risk = risk;
            question.sha1 = sha1;
            question.md5 = md5;
            const auto answer = record (question);
            if (answer == "Delete all")  return VirusAnswer::deleteAll;
            if (answer == "Delete")      return VirusAnswer::deleteFile;
            if (answer == "Ignore")      return VirusAnswer::ignore;
            if (answer == "Ignore all")  return VirusAnswer::ignoreAll;
            expectClosedOr (answer, "the virus prompt");
            return VirusAnswer::none;
        }

        bool askYesNo (const juce::String& title, const juce::String& message) override
        {
            Asked question;
            question.kind = Kind::yesNo;
            question.title = title;
            question.message = message;
            const auto answer = record (question);
            if (answer == "Yes")
                return true;
            if (answer != "No")
                expectClosedOr (answer, "a yes/no question");
            return false;
        }

        void showBox (const Box& box, const std::function<bool()>& withdrawUnshownWhen = {}) override
        {
            if (withdrawUnshownWhen != nullptr && withdrawUnshownWhen())
            {
                ++withdrawn;
                return;
            }
            Asked question;
            question.kind = Kind::box;
            question.title = box.title;
            question.message = box.message;
            question.icon = box.icon;
            question.button = box.button;
            const auto answer = record (question);
            if (answer != box.button)
                expectClosedOr (answer, "a box");
        }

        // A progress sink that remembers what it was told.
        struct Progress : public ScanProgress
        {
            void setInfoText (const juce::String& text) override { const juce::ScopedLock sl (lock); texts.add (text); }
            void setProgress (double value) override { latest = value; }
            bool isCancelRequested() const override { return cancel; }
            void close() override { closed = true; }

            juce::CriticalSection lock;
            juce::StringArray texts;
            std::atomic<double> latest { 0.0 };
            std::atomic<bool> cancel { false };
            std::atomic<bool> closed { false };
        };

        std::unique_ptr<ScanProgress> openProgress() override
        {
            if (closed)
                return nullptr;
            ++progressOpened;
            return std::make_unique<ForwardingProgress> (*progress);
        }

        void close() override { closed = true; }
        bool isClosed() const override { return closed; }

        std::vector<Asked> asked;             // in order
        std::shared_ptr<Progress> progress = std::make_shared<Progress>();   // shared by every window opened
        std::atomic<int> progressOpened { 0 };
        std::atomic<int> withdrawn { 0 };
        std::atomic<bool> closed { false };

    private:
        struct ForwardingProgress : public ScanProgress
        {
            explicit ForwardingProgress (Progress& p) : target (p) {}
            void setInfoText (const juce::String& text) override { target.setInfoText (text); }
            void setProgress (double value) override { target.setProgress (value); }
            bool isCancelRequested() const override { return target.isCancelRequested(); }
            void close() override { target.close(); }
            Progress& target;
        };

        juce::String record (const Asked& question)
        {
            int index = 0;
            {
                const juce::ScopedLock sl (lock);
                if (closed)
                    return closeBox;   // closed: unanswered, as the real one does
                asked.push_back (question);
                index = (int) asked.size() - 1;
            }
            return decide (question, index);
        }

        static void expectClosedOr (const juce::String& answer, const char* what)
        {
            EXPECT_EQ (answer, closeBox) << "no such answer to " << what << ": " << answer;
        }

        Decision decide;
        juce::CriticalSection lock;
    };
}
