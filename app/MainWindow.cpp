#include "app/MainWindow.h"
#include "app/DeviceArrival.h"
#include "app/SysTrayComponent.h"
#include "panels/MainButonContainer.h"
#include "panels/MainGUIContainer.h"
#include "platform/Drives.h"
#include "scanning/ScanManager.h"
#include "settings/ConfigStore.h"
#include "KestrixMainWindow.h"

#include <windows.h>

MainWindow::MainWindow (ScanManager& scansToUse, ConfigStore& settingsToUse, ScanFrontEnd& frontEnd,
                        std::function<void()> sessionEnd, std::function<void()> showHistory)
    : DocumentWindow (KX_WINDOW_TITLE, juce::Colours::white, DocumentWindow::closeButton, false),
      scans (scansToUse),
      settings (settingsToUse),
      onSessionEnd (std::move (sessionEnd))
{
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    setContentOwned (new MainButonContainer (frontEnd), false);
    centreWithSize (600, 400);
    // Configured first and then put on the desktop, so the native window is not
    // recreated afterwards and the message hook stays on it.
    addToDesktop (getDesktopWindowStyleFlags());
    messageHook.attach (*this, [this] (uint32_t message, uintptr_t wParam, intptr_t lParam)
                        { onW32MSG (0, message, wParam, lParam); });
    // The installer sends its WM_ENDSESSION to this window rather than to a scan window
    // that may be gone before the message arrives.
    mark.attach (*this, kestrixMainWindowMark);
    tray = std::make_unique<SysTrayComponent> (*this, std::move (showHistory));
}

MainWindow::~MainWindow()
{
    setVisible (false);
    tray.reset();
    mark.detach();
    messageHook.detach();
}

void MainWindow::onW32MSG (uintptr_t, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == WM_DEVICECHANGE)
    {
        const auto root = DeviceArrival::arrivedVolumeRoot (wParam, lParam);
        if (root.isNotEmpty() && Drives::get().getDriveType (root) == Drives::removable && settings.automatic_scan)
            scans.scanDrive (root, true);
    }
    else if (message == WM_ENDSESSION)
    {
        if (onSessionEnd != nullptr)
            onSessionEnd();
    }
}

void MainWindow::visibilityChanged()
{
    auto* content = dynamic_cast<MainButonContainer*> (getContentComponent());
    if (content == nullptr)
        return;
    if (isVisible())
        content->getMainGUIContainer().revealCurrentPanel();
    else
        content->getMainGUIContainer().parkCurrentPanel();
}

void MainWindow::closeButtonPressed()
{
    setVisible (false);
}
