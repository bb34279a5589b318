// What a native window really shows: its pixels as Windows holds them, for tests
// that check what the user sees rather than what JUCE would paint.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <windows.h>

// Copies the whole window, title bar and borders included, since both GetWindowRect and
// GetWindowDC cover them. The caller gets an RGB image of that size.
inline juce::Image captureWindow (HWND hwnd)
{
    RECT r {};
    GetWindowRect (hwnd, &r);
    const int width = (int) (r.right - r.left), height = (int) (r.bottom - r.top);
    // Cleared and at least 1 by 1, so the result is a valid black image even if no bitmap can be
    // made.
    juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);

    HDC windowDc = GetWindowDC (hwnd);
    HDC memoryDc = CreateCompatibleDC (windowDc);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr)
    {
        auto previous = SelectObject (memoryDc, bitmap);
        BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        // A bitmap must not be deleted while it is selected into a device context.
        SelectObject (memoryDc, previous);
        const auto* pixels = static_cast<const juce::uint8*> (bits);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // Four bytes per pixel leave no padding between rows. With a width of 100, pixel
                // (3, 2) starts at (2 * 100 + 3) * 4 = 812. The bytes are in blue, green, red
                // order.
                const auto* p = pixels + ((size_t) y * (size_t) width + (size_t) x) * 4;
                image.setPixelAt (x, y, juce::Colour (p[2], p[1], p[0]));
            }
    }
    if (bitmap != nullptr)
        DeleteObject (bitmap);
    DeleteDC (memoryDc);
    ReleaseDC (hwnd, windowDc);
    return image;
}
