// The application object: start-up and tear-down order, single instance, command line.
#pragma once

#include "KestrixVersion.h"
#include "app/KestrixLookAndFeel.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class ConfigStore;
class DefinitionDatabase;
class EngineRegistry;
class MainWindow;
class RepaintPump;
class ScanManager;
class ScanWindowManager;
class SharedAnimator;

class KestrixApp : public juce::JUCEApplication
{
public:
    KestrixApp();
    ~KestrixApp() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override { return "Kestrix"; }
    const juce::String getApplicationVersion() override { return KX_VERSION_TEXT; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void anotherInstanceStarted (const juce::String& commandLine) override;

    MainWindow* getMainWindow() const noexcept { return mainWindow; }

private:
    void applyColourScheme();
    void handleCommandLine (const juce::String& commandLine);
    void showMainWindow();

    std::unique_ptr<KestrixLookAndFeel> lookAndFeel;
    std::unique_ptr<RepaintPump> repaintPump;
    SharedAnimator* animator = nullptr;
    ConfigStore* settings = nullptr;
    DefinitionDatabase* definitions = nullptr;
    ScanManager* scans = nullptr;
    EngineRegistry* engines = nullptr;
    ScanWindowManager* scanWindows = nullptr;
    MainWindow* mainWindow = nullptr;
    void* resourceLibrary = nullptr;
};
