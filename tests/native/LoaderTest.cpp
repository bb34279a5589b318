#include "XmBuilder.h"
#include "music/XmLoader.h"
#include "music/XmRender.h"

#include <gtest/gtest.h>

TEST (XmLoader, Smoke)
{
    XmBuilder b;
    auto bytes = b.build();
    auto* song = xm::loadXmSongFromMemory (bytes.data(), bytes.size());
    ASSERT_NE (song, nullptr);
    xm::deleteXmSong (song);
}
