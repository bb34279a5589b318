#include "panels/MainGUIContainer.h"
#include "music/AboutTune.h"
#include "panels/AboutGUI.h"
#include "panels/BackgroundArtwork.h"
#include "panels/FixGUI.h"
#include "panels/ScanGUI.h"
#include "panels/SettingsGUI.h"
#include "panels/SharedAnimator.h"
#include "panels/UpdateGUI.h"

namespace
{
    // Out of view to the left (where panels slide out to and in from) and to the
    // right (where the current one waits while the window is hidden).
    constexpr int leftOfView = -MainGUIContainer::panelWidth;
    constexpr int rightOfView = 2 * MainGUIContainer::panelWidth;
}

MainGUIContainer::MainGUIContainer (ScanFrontEnd& frontEnd)
{
    backgroundImage = juce::ImageCache::getFromMemory (BackgroundArtwork::data, BackgroundArtwork::size);
    setSize (panelWidth, panelHeight);

    scanPanel = std::make_unique<ScanGUI>();
    scanPanel->setTopLeftPosition (rightOfView, 0);
    currentPanel = scanPanel.get();
    addAndMakeVisible (scanPanel.get());

    fixPanel = std::make_unique<FixGUI> (frontEnd);
    settingsPanel = std::make_unique<SettingsGUI>();
    updatePanel = std::make_unique<UpdateGUI> (frontEnd);
    aboutPanel = std::make_unique<AboutGUI>();
    for (auto* panel : std::initializer_list<juce::Component*> { fixPanel.get(), settingsPanel.get(),
                                                                 updatePanel.get(), aboutPanel.get() })
    {
        panel->setTopLeftPosition (leftOfView, 0);
        addAndMakeVisible (panel);
    }

    animator = &sharedAnimator();
}

MainGUIContainer::~MainGUIContainer()
{
    backgroundImage = {};
    // A slide still running must not outlive its panel's owner.
    for (auto* panel : std::initializer_list<juce::Component*> { scanPanel.get(), fixPanel.get(), settingsPanel.get(),
                                                                 updatePanel.get(), aboutPanel.get() })
        animator->cancelAnimation (panel, false);
    scanPanel.reset();
    fixPanel.reset();
    settingsPanel.reset();
    updatePanel.reset();
    aboutPanel.reset();
}

void MainGUIContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
    // The software renderer draws images with the alpha of the current colour.
    g.setColour (juce::Colours::black.withAlpha (0.101f));
    g.drawImage (backgroundImage, juce::Rectangle<float> (-1.0f, 1.0f, 501.0f, 501.0f));
}

void MainGUIContainer::resized()
{
}

juce::Component& MainGUIContainer::getPanel (Panel which) const noexcept
{
    switch (which)
    {
        case Panel::fix:      return *fixPanel;
        case Panel::settings: return *settingsPanel;
        case Panel::update:   return *updatePanel;
        case Panel::about:    return *aboutPanel;
        case Panel::scan:     break;
    }
    return *scanPanel;
}

bool MainGUIContainer::isAboutPanel (const juce::Component* panel) const noexcept
{
    return panel == aboutPanel.get();
}

void MainGUIContainer::showScanPanel()     { showPanel (*scanPanel); }
void MainGUIContainer::showFixPanel()      { showPanel (*fixPanel); }
void MainGUIContainer::showSettingsPanel() { showPanel (*settingsPanel); }
void MainGUIContainer::showUpdatePanel()   { showPanel (*updatePanel); }
void MainGUIContainer::showAboutPanel()    { showPanel (*aboutPanel); }

void MainGUIContainer::showPanel (juce::Component& target)
{
    if (&target == currentPanel)
        return;

    // The old panel leaves to the left, gathering speed; the new one comes in
    // from the left at full speed and comes to rest.
    target.setTopLeftPosition (leftOfView, 0);
    animator->animateComponent (currentPanel, { leftOfView, 0, panelWidth, panelHeight }, 1.0f,
                                slideMilliseconds, false, 0.0, 1.0);
    animator->animateComponent (&target, { 0, 0, panelWidth, panelHeight }, 1.0f,
                                slideMilliseconds, false, 1.0, 0.0);
    currentPanel = &target;

    if (isAboutTuneLoaded())
    {
        if (isAboutPanel (&target))
            playXmSong();
        else
            stopXmSong();
    }
}

void MainGUIContainer::revealCurrentPanel()
{
    animator->animateComponent (currentPanel, { 0, 0, panelWidth, panelHeight }, 1.0f,
                                slideMilliseconds, false, 1.0, 0.0);
    if (isAboutPanel (currentPanel) && isAboutTuneLoaded())
        playXmSong();
}

void MainGUIContainer::parkCurrentPanel()
{
    // A slide still under way would carry the panel back into view after the move.
    animator->cancelAnimation (currentPanel, false);
    currentPanel->setTopLeftPosition (rightOfView, 0);
    if (isAboutPanel (currentPanel) && isAboutTuneLoaded())
        stopXmSong();
}
