// The content area's background picture, a 500 by 500 colour JPEG carried in the
// program's own data. Its bytes are generated from panels/assets/background.jpg at
// build time (cmake/EmbedFile.cmake).
#pragma once

struct BackgroundArtwork
{
    static const unsigned char data[];
    static const int size;
};
