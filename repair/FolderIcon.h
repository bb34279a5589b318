// The program's own closed-folder icon in the Windows shell, and making the shell
// rebuild its icon cache after a change.
#pragma once

class FolderIcon
{
public:
    // Points the shell's closed-folder icon at resource.dll in the installation folder.
    // Without the right to write the machine-wide key it does nothing at all.
    static void enableFolderIcon();
    // Removes the override (silently, when absent or not allowed) and refreshes.
    static void disableFolderIcon();
    // Sets the shell icon size to 16 and back, telling every window each time.
    static void refreshShellIcons();

    static constexpr const char* shellIconsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons";
    static constexpr const char* overridePath =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Icons\\3";
    static constexpr const char* iconSizePath = "HKEY_CURRENT_USER\\Control Panel\\Desktop\\WindowMetrics\\Shell Icon Size";
};
