// The console's rotary-speaker settings window: at most one, opened on the
// console's controller, brought to the front while it shows. Save and Cancel
// close it: hidden and out of the modal state at once, deleted on the next
// turn of the message loop (never inside the dialog's own callback). Its close
// button and Escape only hide it; the next show() builds a fresh one. It opens
// at its size where the screen's work area holds it, else as large as that
// lets it be, and the window manager is told its limits.
#pragma once

#include "AdvancedSettingsDialog.h"
#include "ModalDialogSlot.h"
#include "common/WindowLimits.h"

class LeslieSettingsLauncher {
public:
    LeslieSettingsLauncher(LeslieController& controller, LanguageManager& languageManager,
                           Scheduler& scheduler = Scheduler::system());
    // Deletes the window, and with it the dialog, which delivers its waiting
    // rotor values: the launcher must go before the controller.
    ~LeslieSettingsLauncher();

    void show();

    // The window's size as it opens where its screen has the room.
    static constexpr int width = 900, height = 800;

    HidingDialogWindow* getWindow() const { return slot.getWindow(); }
    AdvancedSettingsDialog* getDialog() const { return dynamic_cast<AdvancedSettingsDialog*>(slot.getContent()); }

private:
    LeslieController& controller;
    LanguageManager& languageManager;
    Scheduler& scheduler;
    ModalDialogSlot slot;
    std::unique_ptr<WindowLimits> limits;  // of the window the slot holds; goes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LeslieSettingsLauncher)
};
