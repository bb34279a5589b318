#include "app/KestrixApp.h"
#include "app/CommandLine.h"
#include "app/CommandLineQueue.h"
#include "app/InstanceHandOver.h"
#include "app/MainWindow.h"
#include "panels/HistoryWindow.h"
#include "panels/SharedAnimator.h"
#include "platform/InstanceChannel.h"
#include "platform/Modules.h"
#include "platform/ProcessEnd.h"
#include "platform/RepaintPump.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "scanning/EngineRegistry.h"
#include "scanning/ScanManager.h"
#include "scanui/ScanWindow.h"
#include "scanui/ScanWindowManager.h"
#include "scanui/WindowedScanFrontEnd.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include <utility>

namespace
{
    const juce::Colour amber (0xFFF3C450);
}

KestrixApp::KestrixApp() = default;

KestrixApp::~KestrixApp()
{
    // Only now, after JUCE has let go of its own lock: a copy that takes over from
    // here on finds everything free.
    InstanceChannel::get().releaseRunningCopy();
}

bool KestrixApp::initialiseApp()
{
    // JUCE's own hand-over broadcasts the line once, to whatever JUCE windows exist
    // at that moment, and the running copy listens only once initialise is done:
    // starts during start-up, or while its "-file" box was open, were lost. A line
    // counts as handed over here only once the running copy has taken it.
    auto& channel = InstanceChannel::get();
    if (InstanceHandOver::decide (channel, getCommandLineParameters()) == InstanceHandOver::Outcome::handedOver)
        return false;   // JUCE calls shutdown() without initialise() in this copy

    requests = std::make_unique<CommandLineQueue> ([this] (const juce::String& line) { runQueuedRequest (line); });
    // Listening before initialise, so starts made while its boxes are open are taken.
    // Should the pipe's name be taken by someone else, this copy runs without it and
    // later starts wait until it has ended.
    channel.startListening ([this] (const juce::String& line) { return requests->submit (line); });
    // JUCEApplication's own override adds nothing but the Mac menu bar.
    return JUCEApplicationBase::initialiseApp();
}

void KestrixApp::applyColourScheme()
{
    // JUCE 7 defaults to a dark scheme on which black label texts vanish.
    lookAndFeel = std::make_unique<KestrixLookAndFeel>();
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
    repaintPump = std::make_unique<RepaintPump>();

    // In this order, each using those before it: the store gives the others the
    // installation folder, the quarantine and the history (in the user's profile) go
    // to the registry, which loads the engine plug-ins at once, the scans
    // judge with the registry and ask the user through the front end, whose progress
    // windows the scan window manager places. shutdown takes them down in reverse.
    animator = SharedAnimator::getInstance();
    settings = ConfigStore::getInstance();
    definitions = DefinitionDatabase::getInstance();
    quarantine = std::make_unique<QuarantineStore> (QuarantineStore::defaultFolder());
    quarantine->purge (juce::Time::currentTimeMillis());
    history = std::make_unique<DetectionHistory> (DetectionHistory::defaultFile());
    engines = EngineRegistry::createInstance (*quarantine, *history);
    scanWindows = ScanWindowManager::getInstance();
    scanFrontEnd = std::make_unique<WindowedScanFrontEnd> (*scanWindows);
    scans = ScanManager::createInstance (*engines, *scanFrontEnd);
    ScanWindow::setSessionEndHandler ([this] { endSession(); });

    if (settings->hasInstallationFolder())
        resourceLibrary.reset (Modules::get().load (settings->getFolderFile ("resource.dll").getFullPathName()));
    tunePlayer.loadTune();
    AboutTune::setPlayer (&tunePlayer);

    mainWindow = std::make_unique<MainWindow> (*scans, *settings, *scanFrontEnd, [this] { endSession(); },
                                               [this] { showHistoryWindow(); });
    requests->runTurn ([&] { handleCommandLine (commandLine); });

    if (settings->scan_on_start)
        scans->scanRemovableDrives (true);
}

void KestrixApp::shutdown()
{
    InstanceChannel::get().stopListening();
    requests.reset();

    // Also called in a second copy that handed its command line over and never
    // initialised: it must leave the settings file alone.
    if (settings == nullptr)
        return;

    animator->getAnimator().cancelAllAnimations (false);
    ScanWindow::setSessionEndHandler (nullptr);
    historyWindow.reset();   // before the stores it shows and the definitions it may change
    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (false);
        mainWindow.reset();
    }

    // Running scans use every object below: they are stopped and joined first. One
    // stuck in a system call (a drive that does not answer, an engine's box that will
    // not close) must not hold up the end of the session: once the settings are saved
    // the process ends at once, and that scan with it, before it could write anything.
    const bool scansEnded = scans->stopAllScans (ScanManager::stopTimeoutAtShutdownMilliseconds);
    settings->save();
    if (! scansEnded)
        ProcessEnd::now (0);

    // The reverse of the start-up order: nothing is deleted while something made
    // after it, which may refer to it, still exists.
    ScanManager::deleteInstance();
    scanFrontEnd.reset();
    ScanWindowManager::deleteInstance();
    EngineRegistry::deleteInstance();   // unloads the engines first
    history.reset();
    quarantine.reset();
    DefinitionDatabase::deleteInstance();
    ConfigStore::deleteInstance();
    SharedAnimator::deleteInstance();
    scans = nullptr;
    scanWindows = nullptr;
    engines = nullptr;
    definitions = nullptr;
    settings = nullptr;
    animator = nullptr;

    // The tune goes before the library it was loaded from.
    AboutTune::setPlayer (nullptr);
    tunePlayer.freeTune();
    resourceLibrary.reset();

    repaintPump.reset();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel.reset();
}

void KestrixApp::endSession()
{
    settings->save();
    // What second starts asked for and is still waiting would only hold up the end.
    dropQueuedRequests();
    // Scans stop writing and wind down now; an engine's box open meanwhile (which may
    // hold this very thread in a "-file" scan) closes unanswered.
    scans->requestStopAll();
    systemRequestedQuit();
}

void KestrixApp::dropQueuedRequests()
{
    if (requests != nullptr)
        requests->close();
}

void KestrixApp::runQueuedRequest (const juce::String& commandLine)
{
    runningQueuedRequest = true;
    anotherInstanceStarted (commandLine);
}

void KestrixApp::anotherInstanceStarted (const juce::String& commandLine)
{
    // Only lines taken through the checked channel count (JUCE's own broadcast
    // listener is not installed: moreThanOneInstanceAllowed).
    if (! std::exchange (runningQueuedRequest, false))
        return;

    handleCommandLine (commandLine);
    if (commandLine.isEmpty())
        showMainWindow();
}

void KestrixApp::showMainWindow()
{
    mainWindow->setVisible (true);
    mainWindow->toFront (true);
}

void KestrixApp::showHistoryWindow()
{
    if (historyWindow == nullptr)
        historyWindow = std::make_unique<HistoryWindow> (*history, *quarantine, *definitions);
    historyWindow->bringUp();
}

void KestrixApp::handleCommandLine (const juce::String& commandLine)
{
    const auto parsed = CommandLine::parse (commandLine);
    switch (parsed.action)
    {
        case CommandLine::Action::showWindow:    showMainWindow(); break;
        case CommandLine::Action::scanFile:      scans->scanSingleFile (parsed.path); break;
        case CommandLine::Action::scanDirectory: scans->scanDirectory (parsed.path); break;
        case CommandLine::Action::scanDrive:     scans->scanDrive (parsed.path, false); break;
        case CommandLine::Action::none:          break;
    }
}
