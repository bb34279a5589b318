// The size every panel of the main window has; the content area and the
// navigation bar beside it are as tall as a panel.
#pragma once

namespace PanelSize
{
    constexpr int width = 472;
    constexpr int height = 380;
}
