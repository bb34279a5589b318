#include "app/KestrixApp.h"

// JUCE's entry point hands initialise the Unicode command line after the program's
// own path, so quoted paths with any characters arrive intact.
START_JUCE_APPLICATION (KestrixApp)
