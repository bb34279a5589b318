// The two effect columns of a pattern cell: what the volume column and the effect
// column do on a row's first tick and on its other ticks.
#pragma once

#include "music/XmEngine.h"

namespace xm
{
    struct EffectContext
    {
        XmSong& song;
        XmChannel& channel;
        const XmCell& cell;
        XmSample& sample;
        const XmInstrument& instrument;
        bool& jumpedThisRow;
    };

    void applyVolumeColumn (EffectContext& context) noexcept;
    void volumeColumnTick (EffectContext& context) noexcept;
    void effectRowStart (EffectContext& context) noexcept;
    void effectTick (EffectContext& context) noexcept;
}
