// The console's amplifier window: at most one. A window that shows is
// brought to the front; a hidden one is replaced by a new one, which shows
// the values the engine facade last received. Escape closes it.
#pragma once

#include "AmpSimDialog.h"
#include "common/WindowSlot.h"

class AmpSimLauncher {
public:
    AmpSimLauncher(CorvantheAudioEngine& engine, LanguageManager& languageManager);

    void show();
    AmpSimDialog* getDialog() const { return slot.get(); }

private:
    CorvantheAudioEngine& engine;
    LanguageManager& languageManager;
    WindowSlot<AmpSimDialog> slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AmpSimLauncher)
};
