// The main window's content area: holds the five panels, shows one at a time and
// slides between them; plays the about tune while the about panel is in view.
#pragma once

#include "panels/PanelSize.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class ScanGUI;
class FixGUI;
class SettingsGUI;
class UpdateGUI;
class AboutGUI;
class ScanFrontEnd;

class MainGUIContainer : public juce::Component
{
public:
    // The panels' tools tell the user through the front end.
    explicit MainGUIContainer (ScanFrontEnd& frontEnd);
    ~MainGUIContainer() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Message thread only. Each slides its panel into view; nothing happens when it
    // is the current panel already.
    void showScanPanel();
    void showFixPanel();
    void showSettingsPanel();
    void showUpdatePanel();
    void showAboutPanel();

    // The main window has become visible: the current panel slides in from where
    // parkCurrentPanel left it.
    void revealCurrentPanel();
    // The main window has been hidden: the current panel waits out of view on the right.
    void parkCurrentPanel();

    enum class Panel { scan, fix, settings, update, about };
    juce::Component& getPanel (Panel which) const noexcept;
    juce::Component* getCurrentPanel() const noexcept { return currentPanel; }

    static constexpr int panelWidth = PanelSize::width, panelHeight = PanelSize::height;
    static constexpr int slideMilliseconds = 500;

private:
    void showPanel (juce::Component& target);
    bool isAboutPanel (const juce::Component* panel) const noexcept;

    std::unique_ptr<ScanGUI> scanPanel;
    std::unique_ptr<FixGUI> fixPanel;
    std::unique_ptr<SettingsGUI> settingsPanel;
    std::unique_ptr<UpdateGUI> updatePanel;
    std::unique_ptr<AboutGUI> aboutPanel;
    juce::Component* currentPanel = nullptr;
    juce::ComponentAnimator* animator = nullptr;
    juce::Image backgroundImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainGUIContainer)
};
