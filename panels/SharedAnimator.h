// The process-wide component animator the panels slide with.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SharedAnimator
{
public:
    // Created on the first call; message thread only.
    static SharedAnimator* getInstance();
    static void deleteInstance();

    juce::ComponentAnimator& getAnimator() noexcept { return animator; }

private:
    juce::ComponentAnimator animator;
    static SharedAnimator* instance;
};

// The animator of the holder above.
juce::ComponentAnimator& sharedAnimator();
