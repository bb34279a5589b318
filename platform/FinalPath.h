// Where an open file or folder really lies: junctions, symbolic links and mapped
// folders resolved by the system, not by reading the path's text.
#pragma once

#include <juce_core/juce_core.h>

// GetFinalPathNameByHandleW (normalised, with its drive letter), as the system gives
// it ("\\?\E:\dir\file"); empty when the system cannot name it (a device, a volume
// without a letter).
juce::String getFinalPathOfHandle (void* handle);
