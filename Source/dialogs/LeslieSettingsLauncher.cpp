#include "LeslieSettingsLauncher.h"

LeslieSettingsLauncher::LeslieSettingsLauncher(LeslieController& c, LanguageManager& l, Scheduler& s)
    : controller(c), languageManager(l), scheduler(s)
{
}

LeslieSettingsLauncher::~LeslieSettingsLauncher() = default;

void LeslieSettingsLauncher::show()
{
    // A hidden dialog goes first: it delivers its waiting rotor values before
    // the new one reads the controller.
    if (slot.bringToFrontOrClear())
        return;

    auto dialog = std::make_unique<AdvancedSettingsDialog>(languageManager, scheduler);
    dialog->leslieController = &controller;
    dialog->loadFromController();
    auto* editor = dialog.get();
    // The dialog lives in the slot's window, so these never outlive the launcher.
    editor->onSave = [this, editor] {
        editor->applyToController();
        slot.close();
    };
    editor->onReset = [this, editor] {
        controller.resetToDefaults();
        editor->loadFromController();
    };
    editor->onCancel = [this] { slot.close(); };
    slot.openResizable("Advanced Leslie Settings", std::move(dialog), width, height);
    // Any smaller, the buttons along its foot cover each other; larger than
    // its screen, it would hide its own edges.
    auto& window = *slot.getWindow();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds());
    const auto screen = display != nullptr ? display->userArea : window.getScreenBounds();
    window.setResizeLimits(width, height, juce::jmax(width, screen.getWidth()), juce::jmax(height, screen.getHeight()));
}
