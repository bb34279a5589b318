// What a native window really shows: its pixels as Windows holds them, for tests
// that check what the user sees rather than what JUCE would paint.
#pragma once

#include <juce_graphics/juce_graphics.h>
#include <windows.h>

namespace WindowCaptureDetail
{
    // width x height pixels of dc from (x, y).
    inline juce::Image copyPixels (HDC dc, int x, int y, int width, int height)
    {
        juce::Image image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);
        HDC memoryDc = CreateCompatibleDC (dc);
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;   // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection (dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr && bits != nullptr)
        {
            auto previous = SelectObject (memoryDc, bitmap);
            BitBlt (memoryDc, 0, 0, width, height, dc, x, y, SRCCOPY);
            SelectObject (memoryDc, previous);
            const auto* pixels = static_cast<const juce::uint8*> (bits);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                {
                    const auto* p = pixels + ((size_t) row * (size_t) width + (size_t) column) * 4;
                    image.setPixelAt (column, row, juce::Colour (p[2], p[1], p[0]));
                }
        }
        if (bitmap != nullptr)
            DeleteObject (bitmap);
        DeleteDC (memoryDc);
        return image;
    }
}

inline juce::Image captureWindow (HWND hwnd)
{
    RECT r {};
    GetWindowRect (hwnd, &r);
    HDC windowDc = GetWindowDC (hwnd);
    auto image = WindowCaptureDetail::copyPixels (windowDc, 0, 0, (int) (r.right - r.left), (int) (r.bottom - r.top));
    ReleaseDC (hwnd, windowDc);
    return image;
}

// What the screen shows in an area (screen coordinates), whichever windows make it up:
// for what lies around a window, such as a shadow.
inline juce::Image captureScreenArea (juce::Rectangle<int> area)
{
    HDC screenDc = GetDC (nullptr);
    auto image = WindowCaptureDetail::copyPixels (screenDc, area.getX(), area.getY(), area.getWidth(), area.getHeight());
    ReleaseDC (nullptr, screenDc);
    return image;
}
