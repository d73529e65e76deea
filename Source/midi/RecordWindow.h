// The "MIDI Recorder" window around its page. Closing it stops a playback
// (releasing what it held) and hides it; the owner builds a new one the next
// time it is opened. The recording itself goes on.
#pragma once

#include "RecordPage.h"

class RecordWindow : public juce::DocumentWindow {
public:
    explicit RecordWindow(std::unique_ptr<RecordPage> page);
    ~RecordWindow() override;

    RecordPage& getPage() { return *page; }
    void closeButtonPressed() override;

    // After the window has hidden itself; the owner may delete it from here.
    std::function<void()> onClose;

private:
    RecordPage* page;  // owned as the content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecordWindow)
};
