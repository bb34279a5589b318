#include "repair/FolderIcon.h"
#include "platform/SettingBroadcast.h"
#include "settings/ConfigStore.h"
#include "settings/RegistryAccess.h"

namespace
{
    constexpr unsigned int setIconMetrics = 0x2E;   // SPI_SETICONMETRICS

    void tellTheShell()
    {
        SettingBroadcast::get().send (setIconMetrics, "WindowMetrics");
    }
}

void FolderIcon::enableFolderIcon()
{
    const auto* settings = ConfigStore::getInstance();
    // A relative folder would make the shell look for resource.dll wherever it runs.
    if (! settings->hasInstallationFolder())
        return;

    {
        // Only a test of the right to write; closed again at once.
        const RegistryAccess::Key key (RegistryAccess::Hive::localMachine, shellIconsKey, "REG_SZ",
                                       RegistryAccess::Access::write);
        if (! key.isOpen())
            return;
    }
    RegistryAccess::writeString (overridePath, settings->installationFolder + "\\resource.dll,0");
    refreshShellIcons();
}

void FolderIcon::disableFolderIcon()
{
    RegistryAccess::deleteValue (overridePath);
    refreshShellIcons();
}

void FolderIcon::refreshShellIcons()
{
    const auto oldSize = RegistryAccess::readString (iconSizePath, "32");
    RegistryAccess::writeString (iconSizePath, "16");
    tellTheShell();
    RegistryAccess::writeString (iconSizePath, oldSize);
    tellTheShell();
}
