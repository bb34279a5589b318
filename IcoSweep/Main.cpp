/*
 * Generates the program's entry point, which creates and runs SyncApp.
 */
#include "SyncApp.h"

START_JUCE_APPLICATION (SyncApp)
