// The about panel's logo, a 100 by 100 RGB PNG carried in the program's own data.
// Its bytes are generated from panels/assets/logo.png at build time
// (cmake/EmbedFile.cmake); scripts/make-logo.py draws it.
#pragma once

struct LogoArtwork
{
    static const unsigned char data[];
    static const int size;
};
