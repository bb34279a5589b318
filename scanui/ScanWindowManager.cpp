#include "scanui/ScanWindowManager.h"
#include "scanui/MessageThreadBridge.h"
#include "scanui/ScanWindow.h"
#include "platform/ScreenMetrics.h"

#include <juce_events/juce_events.h>
#include <memory>

ScanWindowManager* ScanWindowManager::instance = nullptr;

ScanWindowManager* ScanWindowManager::getInstance()
{
    if (instance == nullptr)
        instance = new ScanWindowManager (ScreenMetrics::get().getScreenHeight());
    return instance;
}

void ScanWindowManager::deleteInstance()
{
    delete instance;
    instance = nullptr;
}

ScanWindowManager::ScanWindowManager (int screenHeight)
    : slots (screenHeight)
{
}

ScanWindowManager::~ScanWindowManager()
{
    // Windows whose scanners found the bridge closed. The manager lock is not taken
    // on the message thread, where a scanner holding it could be waiting for us.
    juce::Array<ScanWindow*> leftovers;
    {
        const juce::ScopedLock sl (windowsLock);
        leftovers.swapWith (windows);
    }
    for (auto* window : leftovers)
    {
        window->setVisible (false);
        delete window;
    }
}

ScanWindow* ScanWindowManager::openScanWindow()
{
    jassert (! juce::MessageManager::existsAndIsCurrentThread());
    const juce::ScopedLock sl (lock);

    ScanWindow* opened = nullptr;
    MessageThreadBridge::call ([this, &opened]
    {
        auto window = std::make_unique<ScanWindow>();
        {
            const juce::ScopedLock wl (windowsLock);
            windows.add (window.get());
        }
        placeAndShow (*window);
        opened = window.release();
    });
    return opened;
}

void ScanWindowManager::placeAndShow (ScanWindow& window)
{
    auto& screen = ScreenMetrics::get();
    const auto placement = slots.place (screen.getScreenWidth(), screen.getScreenHeight());
    window.slotIndex = placement.slotIndex;
    window.setTopLeftPosition (placement.x, placement.y);
    window.setVisible (true);
}

void ScanWindowManager::closeScanWindow (ScanWindow* window)
{
    if (window == nullptr)
        return;
    jassert (! juce::MessageManager::existsAndIsCurrentThread());
    const juce::ScopedLock sl (lock);

    // All of it or nothing: with the bridge closed the window stays listed, so
    // deleteInstance() still finds and deletes it.
    MessageThreadBridge::call ([this, window]
    {
        {
            const juce::ScopedLock wl (windowsLock);
            windows.removeFirstMatchingValue (window);
        }
        slots.release (window->slotIndex);
        window->setVisible (false);
        delete window;
    });
}

int ScanWindowManager::getNumWindows() const
{
    const juce::ScopedLock sl (windowsLock);
    return windows.size();
}
