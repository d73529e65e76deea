// The console's expression-range window: modal, at most one at a time. A
// window that shows is brought to the front; otherwise a new one opens on the
// range given. Save writes the range to settings.xml (only its two expression
// attributes), hands it to the owner and closes the window; Cancel closes it.
#pragma once

#include "ExpressionRangeDialog.h"
#include "ModalDialogSlot.h"
#include "common/SettingsStore.h"

class ExpressionRangeLauncher {
public:
    // A null settings manager keeps a saved range in the owner only.
    ExpressionRangeLauncher(LanguageManager& languageManager, SettingsStore* settingsManager);

    void show(int currentMin, int currentMax);
    // Save: the range, after it was written.
    std::function<void(int min, int max)> onSaved;

    HidingDialogWindow* getWindow() const { return slot.getWindow(); }
    ExpressionRangeDialog* getDialog() const { return dynamic_cast<ExpressionRangeDialog*>(slot.getContent()); }

private:
    void save(ExpressionRangeDialog& dialog);

    LanguageManager& languageManager;
    SettingsStore* settingsManager;
    ModalDialogSlot slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpressionRangeLauncher)
};
