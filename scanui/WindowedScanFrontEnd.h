// The program's front end for the scanning core: the JUCE boxes of VerdictPrompts and
// the progress windows of a ScanWindowManager, reached from any thread through the
// message-thread bridge.
#pragma once

#include "scanning/ScanFrontEnd.h"

class ScanWindowManager;

class WindowedScanFrontEnd : public ScanFrontEnd
{
public:
    // The progress windows are the manager's, which must outlive this.
    explicit WindowedScanFrontEnd (ScanWindowManager& windows);

    VirusAnswer askVirusFound (const juce::String& path, const juce::String& risk,
                               const juce::String& sha1, const juce::String& md5) override;
    bool askYesNo (const juce::String& title, const juce::String& message) override;
    void showBox (const Box& box, const std::function<bool()>& withdrawUnshownWhen = {}) override;
    // Scanner threads only, never the message thread (see ScanWindowManager).
    std::unique_ptr<ScanProgress> openProgress() override;
    // Closes the message-thread bridge; closed is the bridge's state.
    void close() override;
    bool isClosed() const override;

private:
    ScanWindowManager& windows;
};
