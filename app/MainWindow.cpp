#include "app/MainWindow.h"
#include "app/SessionEnd.h"

#include <windows.h>

MainWindow::MainWindow()
    : DocumentWindow (windowTitle, juce::Colours::white, DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (false);
    setResizable (false, false);
    centreWithSize (600, 400);
    // Configured first and then put on the desktop, so the native window is not
    // recreated afterwards and the message hook stays on it.
    addToDesktop (getDesktopWindowStyleFlags());
    messageHook.attach (*this, [this] (uint32_t message, uintptr_t wParam, intptr_t lParam)
                        { onW32MSG (0, message, wParam, lParam); });
}

MainWindow::~MainWindow()
{
    setVisible (false);
    messageHook.detach();
}

void MainWindow::onW32MSG (uintptr_t, uint32_t message, uintptr_t, intptr_t)
{
    if (message == WM_ENDSESSION)
        SessionEnd::endSession();
}

void MainWindow::visibilityChanged()
{
}

void MainWindow::closeButtonPressed()
{
    setVisible (false);
}
