#include "ExpressionRangeLauncher.h"

#include "common/MessageBoxes.h"

ExpressionRangeLauncher::ExpressionRangeLauncher(LanguageManager& l, SettingsStore* s)
    : languageManager(l), settingsManager(s)
{
}

void ExpressionRangeLauncher::show(int currentMin, int currentMax)
{
    if (slot.bringToFrontOrClear())
        return;
    auto dialog = std::make_unique<ExpressionRangeDialog>(languageManager, currentMin, currentMax);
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
    if (settingsManager != nullptr && !settingsManager->saveExpressionRange(min, max))
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Error",
                                  "The expression range could not be saved in "
                                      + settingsManager->settingsFile().getFullPathName() + ".");
    if (onSaved)
        onSaved(min, max);
}
