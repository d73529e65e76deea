#include "LastPresetTimer.h"

#include "AdvancedSettingsDialog.h"

LastPresetTimer::LastPresetTimer(LeslieController& c, Scheduler& scheduler) : controller(c)
{
    scheduler.callAfterDelay(delayMs, [self = juce::WeakReference<LastPresetTimer>(this)] {
        if (self == nullptr)
            return;
        self->ran = true;
        self->applied = AdvancedSettingsDialog::loadAndApplyLastPreset(&self->controller);
    });
}
