// Scans one folder on a thread of its own.
#pragma once

#include "scanning/LongTimeScanObject.h"

class DirScanner : public LongTimeScanObject
{
public:
    explicit DirScanner (const juce::String& folder);
    void run() override;
};
