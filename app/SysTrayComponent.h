// The program's icon in the notification area; any click opens its menu.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>
#include <functional>

class SysTrayComponent : public juce::SystemTrayIconComponent
{
public:
    // "Open Kestrix" shows and raises the window; "History and quarantine…" calls
    // showHistory.
    SysTrayComponent (juce::Component& window, std::function<void()> showHistory);
    ~SysTrayComponent() override;

    void mouseDown (const juce::MouseEvent&) override;

    enum MenuItem { openItem = 1, exitItem = 2, historyItem = 3 };
    // "Open Kestrix", "History and quarantine…", a separator, "Exit".
    static juce::PopupMenu createMenu();
    // What a menu result does; public so the choice can be exercised without a menu.
    void actOnMenuResult (int result);

    // The 16 by 16 icon with transparency, drawn by the program itself.
    static juce::Image createIconImage();

private:
    juce::Component& mainWindow;
    const std::function<void()> showHistory;
    juce::Image iconImage;
};
