// Applies the last rotary-speaker preset to the console's controller once,
// two seconds after the console was built, when the start-up has settled.
// A last preset that is there but cannot be read is kept aside as .bad and
// said, once: the next start finds nothing to apply. Nothing happens when
// the timer is destroyed first.
#pragma once

#include "LeslieController.h"
#include "common/Scheduler.h"

class LastPresetTimer {
public:
    static constexpr int delayMs = 2000;

    explicit LastPresetTimer(LeslieController& controller, Scheduler& scheduler = Scheduler::system());

    bool hasRun() const { return ran; }
    bool wasApplied() const { return applied; }

private:
    void keepDamagedPresetAside();

    LeslieController& controller;
    bool ran = false, applied = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(LastPresetTimer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LastPresetTimer)
};
