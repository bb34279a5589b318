// Scans one folder on a thread of its own.
#pragma once

#include "scanning/LongTimeScanObject.h"

class DirScanner : public LongTimeScanObject
{
public:
    DirScanner (const juce::String& folder, EngineRegistry& engines, ScanFrontEnd& frontEnd);
    void run() override;
};
