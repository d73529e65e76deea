/*
 * Runs one delayed attempt to apply the last preset through the settings dialog's loader, and
 * looks into the file only when that attempt reports failure. A trial load into a separate preset
 * then decides: a file that loads there is left alone, while one that does not is moved aside and
 * the user is told.
 */
#include "LastPresetTimer.h"

#include "AdvancedSettingsDialog.h"
#include "LesliePreset.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"

#include <iostream>

LastPresetTimer::LastPresetTimer(LeslieController& c, Scheduler& scheduler) : controller(c)
{
    // The callback may fire after this object is gone, so it captures a weak reference and reaches
    // members only through it.
    scheduler.callAfterDelay(delayMs, [self = juce::WeakReference<LastPresetTimer>(this)] {
        if (self == nullptr)
            return;
        self->ran = true;
        self->applied = AdvancedSettingsDialog::loadAndApplyLastPreset(&self->controller);
        if (!self->applied)
            self->keepDamagedPresetAside();
    });
}

void LastPresetTimer::keepDamagedPresetAside()
{
    // A path of nothing (the file moved or deleted since) is skipped unsaid.
    const auto path = AdvancedSettingsDialog::loadLastPresetPath();
    // The absolute test comes first because juce::File expects a full path; an empty or relative
    // one ends here.
    if (!juce::File::isAbsolutePath(path) || !juce::File(path).existsAsFile())
        return;
    const juce::File file(path);
    // Loading again into a throwaway preset yields the reason without touching the controller.
    LesliePreset probe;
    const auto reason = probe.explainLoad(file);
    if (reason.isEmpty())
        return;
    const auto kept = FileStore::keepAsBad(file);
    // Said once: moved aside, it is not found again; left where it is, it is no
    // longer applied at start.
    if (kept == juce::File())
        AdvancedSettingsDialog::saveLastPresetPath({});
    std::cout << "Last rotary-speaker preset " << path << " could not be read (" << reason << "); "
              << (kept == juce::File() ? juce::String("left as it is") : "kept as " + kept.getFullPathName())
              << std::endl;
    MessageBoxes::showMessage(
        juce::MessageBoxIconType::WarningIcon, "Preset Leslie Illisible",
        "Le dernier preset Leslie n'a pas pu etre lu:\n" + path + "\nRaison : " + reason + "\n"
            + (kept == juce::File() ? juce::String("Il n'a pas pu etre mis de cote; il n'est plus applique au demarrage.")
                                    : "Il a ete mis de cote sous:\n" + kept.getFullPathName())
            + "\nLes reglages par defaut du haut-parleur rotatif sont utilises.");
}
