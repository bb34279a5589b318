// The application object: start-up and tear-down order, single instance, command line.
#pragma once

#include "KestrixVersion.h"
#include "app/KestrixLookAndFeel.h"
#include "music/WaveOutPlayer.h"
#include "platform/UniqueHandle.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class CommandLineQueue;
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

    // Settles, before JUCE's own start-up, whether this copy runs or hands its
    // command line to the copy that does.
    bool initialiseApp() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override { return "Kestrix"; }
    const juce::String getApplicationVersion() override { return KX_VERSION_TEXT; }
    // One running copy per user and session is settled by InstanceChannel before
    // JUCE starts. JUCE's own check would take a machine-wide lock
    // ("Global\\juceAppLock_Kestrix") and end every other session's copy at its start.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String& commandLine) override;

    MainWindow* getMainWindow() const noexcept { return mainWindow; }

    // The end of the session: what second starts asked for and is not done yet is
    // dropped, and no more is taken.
    void dropQueuedRequests();

private:
    void applyColourScheme();
    void handleCommandLine (const juce::String& commandLine);
    void showMainWindow();
    void runQueuedRequest (const juce::String& commandLine);

    std::unique_ptr<KestrixLookAndFeel> lookAndFeel;
    std::unique_ptr<RepaintPump> repaintPump;
    SharedAnimator* animator = nullptr;
    ConfigStore* settings = nullptr;
    DefinitionDatabase* definitions = nullptr;
    ScanManager* scans = nullptr;
    EngineRegistry* engines = nullptr;
    ScanWindowManager* scanWindows = nullptr;
    MainWindow* mainWindow = nullptr;
    UniqueModule resourceLibrary;
    WaveOutTunePlayer tunePlayer;

    std::unique_ptr<CommandLineQueue> requests;
    bool runningQueuedRequest = false;
};
