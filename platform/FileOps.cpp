#include "platform/FileOps.h"

#include <windows.h>

FileOps& FileOps::get() { return Seam<FileOps, WindowsFileOps>::get(); }
void FileOps::setForTesting (FileOps* fake) { Seam<FileOps, WindowsFileOps>::setForTesting (fake); }

bool WindowsFileOps::setNormalAttributes (const juce::String& path)
{
    return SetFileAttributesW (path.toWideCharPointer(), FILE_ATTRIBUTE_NORMAL) != 0;
}

bool WindowsFileOps::deleteFile (const juce::String& path)
{
    return DeleteFileW (path.toWideCharPointer()) != 0;
}
