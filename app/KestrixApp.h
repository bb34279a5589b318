// The application object: start-up and tear-down order, single instance, command line.
// It creates every long-lived object of the program in one place (initialise) and
// takes them down in the reverse order (shutdown). The stores, the engine registry,
// the scan manager, the scan window manager and the shared animator keep their
// accessors (getInstance), since the panels, the update and the custom-definition
// tools reach them that way; the front end, the repaint pump, the look, the request
// queue and the main window are the application's members alone.
#pragma once

#include "KestrixVersion.h"
#include "look/KestrixLookAndFeel.h"
#include "music/WaveOutPlayer.h"
#include "platform/UniqueHandle.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class CommandLineQueue;
class ConfigStore;
class DefinitionDatabase;
class DetectionHistory;
class EngineRegistry;
class HistoryWindow;
class MainWindow;
class QuarantineStore;
class RepaintPump;
class ScanFrontEnd;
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

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    // Windows (or the installer) ends the session: the settings are saved, what second
    // starts asked for and is not done yet is dropped, and the program quits. Every
    // window titled like the main window reacts the same way, since the installer
    // finds whichever of them is newest.
    void endSession();

private:
    void applyColourScheme();
    void handleCommandLine (const juce::String& commandLine);
    void showMainWindow();
    // The tray's "History and quarantine…": made on first use, brought up each time.
    void showHistoryWindow();
    void runQueuedRequest (const juce::String& commandLine);
    void dropQueuedRequests();

    std::unique_ptr<KestrixLookAndFeel> lookAndFeel;
    std::unique_ptr<RepaintPump> repaintPump;
    SharedAnimator* animator = nullptr;
    ConfigStore* settings = nullptr;
    DefinitionDatabase* definitions = nullptr;
    std::unique_ptr<QuarantineStore> quarantine;   // handed out by the engine registry
    std::unique_ptr<DetectionHistory> history;
    ScanManager* scans = nullptr;
    EngineRegistry* engines = nullptr;
    ScanWindowManager* scanWindows = nullptr;
    std::unique_ptr<ScanFrontEnd> scanFrontEnd;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<HistoryWindow> historyWindow;
    UniqueModule resourceLibrary;
    WaveOutTunePlayer tunePlayer;

    std::unique_ptr<CommandLineQueue> requests;
    bool runningQueuedRequest = false;
};
