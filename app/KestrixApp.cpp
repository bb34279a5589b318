#include "app/KestrixApp.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "settings/ConfigStore.h"

namespace
{
    const juce::Colour amber (0xFFF3C450);
}

void KestrixApp::applyColourScheme()
{
    // JUCE 7 defaults to a dark scheme on which black label texts vanish.
    lookAndFeel = std::make_unique<juce::LookAndFeel_V4> (juce::LookAndFeel_V4::getLightColourScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    laf.setColour (0x1000100, amber);                    // text button background
    laf.setColour (0x1000206, amber);                    // text editor focused outline
    laf.setColour (0x1000202, amber);                    // text editor highlight
    laf.setColour (0x1001a00, amber);                    // progress bar foreground
    laf.setColour (0x1001800, juce::Colours::whitesmoke); // alert window background
    laf.setColour (0x1000900, amber);                    // popup menu highlighted item
    laf.setColour (0x1000540, amber);                    // file list highlighted row
    laf.setColour (0x1000d00, amber);                    // combo box button
}

void KestrixApp::initialise (const juce::String& commandLine)
{
    applyColourScheme();

    settings = ConfigStore::getInstance();

    mainWindow = new MainWindow();
    handleCommandLine (commandLine);
}

void KestrixApp::shutdown()
{
    // Also called in a second copy that handed its command line over and never
    // initialised: it must leave the settings file alone.
    if (settings == nullptr)
        return;

    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (false);
        delete mainWindow;
        mainWindow = nullptr;
    }

    settings->save();
    ConfigStore::deleteInstance();
    settings = nullptr;

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}

void KestrixApp::anotherInstanceStarted (const juce::String& commandLine)
{
    handleCommandLine (commandLine);
    if (commandLine.isEmpty())
        showMainWindow();
}

void KestrixApp::showMainWindow()
{
    mainWindow->setVisible (true);
    mainWindow->toFront (true);
}

void KestrixApp::handleCommandLine (const juce::String& commandLine)
{
    const auto parsed = CommandLine::parse (commandLine);
    switch (parsed.action)
    {
        case CommandLine::Action::showWindow:    showMainWindow(); break;
        case CommandLine::Action::scanFile:      break;
        case CommandLine::Action::scanDirectory: break;
        case CommandLine::Action::scanDrive:     break;
        case CommandLine::Action::none:          break;
    }
}
