// The console's rotary-speaker settings window: at most one, opened on the
// console's controller, brought to the front while it shows. Save and Cancel
// close it: hidden and out of the modal state at once, deleted on the next
// turn of the message loop (never inside the dialog's own callback). Its close
// button and Escape only hide it; the next show() builds a fresh one.
#pragma once

#include "AdvancedSettingsDialog.h"
#include "ModalDialogSlot.h"

class LeslieSettingsLauncher {
public:
    LeslieSettingsLauncher(LeslieController& controller, LanguageManager& languageManager,
                           Scheduler& scheduler = Scheduler::system());
    // Deletes the window, and with it the dialog, which delivers its waiting
    // rotor values: the launcher must go before the controller.
    ~LeslieSettingsLauncher();

    void show();

    // The window's size as it opens, and the smallest it can be made.
    static constexpr int width = 900, height = 800;

    HidingDialogWindow* getWindow() const { return slot.getWindow(); }
    AdvancedSettingsDialog* getDialog() const { return dynamic_cast<AdvancedSettingsDialog*>(slot.getContent()); }

private:
    LeslieController& controller;
    LanguageManager& languageManager;
    Scheduler& scheduler;
    ModalDialogSlot slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LeslieSettingsLauncher)
};
