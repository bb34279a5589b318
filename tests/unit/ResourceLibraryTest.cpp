/*
 * Checks the resource.dll that lies beside the test executable, once through the module loader and
 * once through the shell. The first test finds the tune and walks it block by block: header,
 * patterns, then instruments with their samples. Each block's own sizes move a running offset,
 * which has to land exactly on the end of the resource.
 */
#include "platform/Modules.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shellapi.h>
#include <cstring>

namespace
{
    juce::File builtLibrary()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resource.dll");
    }

    template <typename T>
    T readLittleEndian (const juce::uint8* p)
    {
        // Copied because the fields lie at odd offsets too, where a direct cast would be
        // misaligned. Bytes 34 12 give 0x1234.
        T value {};
        std::memcpy (&value, p, sizeof (T));
        return value;
    }
}

// As the program reaches it: loaded by full path, then found by its module name,
// the tune by "#102" of type "XM".
TEST (ResourceLibrary, TuneIsFoundThroughTheLoadedModule)
{
    ASSERT_TRUE (builtLibrary().existsAsFile());
    const UniqueModule library (Modules::get().load (builtLibrary().getFullPathName()));
    ASSERT_TRUE (library);
    // Finds only modules already loaded and adds no reference, so library has to outlive module
    // and data.
    HMODULE module = GetModuleHandleW (L"resource.dll");
    ASSERT_EQ (static_cast<void*> (module), library.get());

    HRSRC tune = FindResourceW (module, L"#102", L"XM");
    ASSERT_NE (tune, nullptr);
    const auto size = SizeofResource (module, tune);
    // Points into the loaded module itself; there is nothing to free.
    const auto* data = static_cast<const juce::uint8*> (LockResource (LoadResource (module, tune)));
    ASSERT_NE (data, nullptr);
    // Makes the fixed header offsets read below, up to byte 73, lie inside the resource.
    ASSERT_GT (size, 60u + 276u);
    EXPECT_EQ (std::memcmp (data, "Extended Module: ", 17), 0);

    // Within what the player takes: the header's counts and every instrument's samples.
    const auto headerSize = readLittleEndian<uint32_t> (data + 60);
    const auto songLength = readLittleEndian<uint16_t> (data + 64);
    const auto channels = readLittleEndian<uint16_t> (data + 68);
    const auto patterns = readLittleEndian<uint16_t> (data + 70);
    const auto instruments = readLittleEndian<uint16_t> (data + 72);
    EXPECT_GE (songLength, 1);
    EXPECT_LE (songLength, 256);
    EXPECT_GE (channels, 1);
    EXPECT_LE (channels, 32);
    EXPECT_GE (instruments, 1);

    // The header size counts from its own field at offset 60: a size of 276 puts the first pattern
    // at 336.
    size_t position = 60 + headerSize;
    for (int p = 0; p < patterns; ++p)
    {
        ASSERT_LT (position + 9, (size_t) size);
        EXPECT_GE (readLittleEndian<uint16_t> (data + position + 5), 1);   // rows
        // A 9-byte header with 100 bytes of packed data moves on by 109.
        position += readLittleEndian<uint32_t> (data + position) + readLittleEndian<uint16_t> (data + position + 7);
    }
    for (int i = 0; i < instruments; ++i)
    {
        // The sample count occupies bytes 27 and 28, so 29 bytes have to be there.
        ASSERT_LT (position + 29, (size_t) size);
        const auto instrumentHeader = readLittleEndian<uint32_t> (data + position);
        const auto samples = readLittleEndian<uint16_t> (data + position + 27);
        EXPECT_LE (samples, 16);
        // All sample headers, 40 bytes each, come before any sample data. Two samples of 100 and
        // 50 bytes take 80 + 150 bytes after the instrument header; with none, only that header is
        // skipped.
        size_t sampleHeader = position + instrumentHeader, sampleBytes = 0;
        for (int s = 0; s < samples; ++s)
        {
            const auto length = readLittleEndian<uint32_t> (data + sampleHeader);
            const auto loopStart = readLittleEndian<uint32_t> (data + sampleHeader + 4);
            const auto loopLength = readLittleEndian<uint32_t> (data + sampleHeader + 8);
            EXPECT_LE (loopStart + loopLength, length);
            sampleBytes += length;
            sampleHeader += 40;
        }
        position = sampleHeader + sampleBytes;
    }
    EXPECT_EQ (position, (size_t) size);   // the module ends where its last sample does
}

// The shell takes icon index 0 of the library as the closed-folder icon.
TEST (ResourceLibrary, FolderIconIsTheFirstIconOfTheFile)
{
    const auto path = builtLibrary().getFullPathName();
    // Index -1 asks for the number of icons instead of extracting any.
    EXPECT_EQ (ExtractIconExW (path.toWideCharPointer(), -1, nullptr, nullptr, 0), 1u);
    HICON large = nullptr, small = nullptr;
    // The result counts both handles, the large and the small.
    ASSERT_EQ (ExtractIconExW (path.toWideCharPointer(), 0, &large, &small, 1), 2u);
    ICONINFO info {};
    ASSERT_TRUE (GetIconInfo (large, &info));
    BITMAP bitmap {};
    // A monochrome icon has no colour bitmap; its mask has the same width.
    GetObjectW (info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof (bitmap), &bitmap);
    EXPECT_EQ (bitmap.bmWidth, GetSystemMetrics (SM_CXICON));
    if (info.hbmColor != nullptr)
        DeleteObject (info.hbmColor);
    // GetIconInfo hands out bitmap copies, which have to be deleted apart from the icons.
    DeleteObject (info.hbmMask);
    DestroyIcon (large);
    DestroyIcon (small);
}
