/*
 * Opens the range dialog in a single window slot and carries its result to the settings and to the
 * owner. show either raises the window already there or builds a dialog and wires its callbacks.
 * Save goes through save, which writes the range, reports a failed write and then calls onSaved,
 * before the window closes.
 */
#include "ExpressionRangeLauncher.h"

#include "LanguageKeys.h"
#include "LanguageManager.h"
#include "common/FileStore.h"
#include "common/MessageBoxes.h"

ExpressionRangeLauncher::ExpressionRangeLauncher(LanguageManager& l, SettingsStore* s)
    : languageManager(l), settingsManager(s)
{
}

void ExpressionRangeLauncher::show(int currentMin, int currentMax)
{
    // A window already showing keeps its slider positions; the two arguments are then ignored.
    if (slot.bringToFrontOrClear())
        return;
    auto dialog = std::make_unique<ExpressionRangeDialog>(languageManager, currentMin, currentMax);
    // Taken before the move into the slot, which leaves the unique_ptr empty.
    auto* editor = dialog.get();
    // The dialog lives in the slot's window, so these never outlive the launcher.
    editor->onSave = [this, editor] {
        save(*editor);
        slot.close();
    };
    editor->onCancel = [this] { slot.close(); };
    slot.open("Expression Pedal Range", std::move(dialog), 400, 280);
}

void ExpressionRangeLauncher::save(ExpressionRangeDialog& dialog)
{
    const int min = static_cast<int>(dialog.minSlider.getValue());
    const int max = static_cast<int>(dialog.maxSlider.getValue());
    // Without a settings store the write counts as successful, so no message appears.
    const auto saved = settingsManager != nullptr ? settingsManager->saveExpressionRange(min, max) : juce::Result::ok();
    if (saved.failed())
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon,
                                  languageManager.getText(LanguageKeys::expressionRangeNotSavedTitle),
                                  languageManager.getText(LanguageKeys::expressionRangeNotSaved) + "\n"
                                      + FileStore::describeFailure(saved) + "\n"
                                      + languageManager.getText(LanguageKeys::expressionRangeHeldUntilClose));
    // Reached after a failed write too: the owner still takes the new range, which is why the
    // message says it holds until closing.
    if (onSaved)
        onSaved(min, max);
}
