// Records and closes the program's alert boxes as they come up, for tests that run
// code which shows them on the message thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestSupport
{
    class AlertBoxRecorder : private juce::Timer
    {
    public:
        struct Box
        {
            juce::String title, message;
        };

        // Boxes titled `leaveOpen` are recorded but left to close themselves.
        explicit AlertBoxRecorder (juce::String leaveOpenTitle = {}) : leaveOpen (std::move (leaveOpenTitle)) { startTimer (20); }
        ~AlertBoxRecorder() override { stopTimer(); }

        juce::Array<Box> boxes;
        juce::AlertWindow* openBox = nullptr;   // the box left open, while it is up

    private:
        void timerCallback() override
        {
            auto* modal = juce::ModalComponentManager::getInstance();
            openBox = nullptr;
            if (modal->getNumModalComponents() == 0)
                return;
            auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
            if (box == nullptr)
                return;
            if (box->getName() == leaveOpen)
            {
                openBox = box;
                if (boxes.isEmpty() || boxes.getLast().title != leaveOpen)
                    boxes.add ({ box->getName(), message (*box) });
                return;
            }
            boxes.add ({ box->getName(), message (*box) });
            box->exitModalState (0);
        }

        // JUCE publishes the box's text for accessibility as "<title>. <message>".
        static juce::String message (juce::AlertWindow& box)
        {
            return box.getDescription().fromFirstOccurrenceOf (box.getName() + ". ", false, false);
        }

        juce::String leaveOpen;
    };
}
