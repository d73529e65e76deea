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
    limits.reset();
    // Fitted before it shows: a manager places a window where it is mapped.
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto area = display != nullptr ? display->userArea : juce::Rectangle<int>(width, height);
    slot.openResizable("Advanced Leslie Settings", std::move(dialog), juce::jmin(width, area.getWidth()),
                       juce::jmin(height, area.getHeight()));
    // Any narrower, the buttons along its foot cover each other; lower, the
    // rows scroll. It is never larger than its screen's work area.
    auto& window = *slot.getWindow();
    const auto border = window.getContentComponentBorder();
    const juce::Point<int> minimum(AdvancedSettingsDialog::minimumWidth + border.getLeftAndRight(),
                                   AdvancedSettingsDialog::minimumHeight + border.getTopAndBottom());
    limits = std::make_unique<WindowLimits>(window, minimum, juce::Point<int>(1 << 15, 1 << 15));
}
