// The engine's boxes look like the program's own: its alert look and colours.
#pragma once

#include "look/KestrixLookAndFeel.h"

class GravlokLook : public KestrixLookAndFeel
{
public:
    GravlokLook();
};
