/*
 * Opens the pedal-to-EQ dialog in a single window slot and turns its controls back into a link on
 * Save. A window already showing is only raised, so the link passed to show is then ignored. Save
 * reads the controls into a new link, calls onSaved if it is set, and closes the window last.
 */
#include "ExpressionToEQLauncher.h"

ExpressionToEQLauncher::ExpressionToEQLauncher(LanguageManager& l) : languageManager(l) {}

void ExpressionToEQLauncher::show(const ExpressionEqLink& link, int expressionMax)
{
    if (slot.bringToFrontOrClear())
        return;
    auto dialog = std::make_unique<ExpressionToEQDialog>(languageManager, link.highLinked, link.midLinked, link.highMin,
                                                         link.highMax, link.midMin, link.midMax, expressionMax);
    auto* editor = dialog.get();
    // The raw pointer was taken before the dialog moved into the slot; the dialog itself holds
    // this callback.
    editor->onSave = [this, editor] {
        ExpressionEqLink saved;
        saved.highLinked = editor->highBandToggle.getToggleState();
        saved.midLinked = editor->midBandToggle.getToggleState();
        saved.highMin = static_cast<float>(editor->highMinSlider.getValue());
        saved.highMax = static_cast<float>(editor->highMaxSlider.getValue());
        saved.midMin = static_cast<float>(editor->midMinSlider.getValue());
        saved.midMax = static_cast<float>(editor->midMaxSlider.getValue());
        if (onSaved)
            onSaved(saved);
        slot.close();
    };
    editor->onCancel = [this] { slot.close(); };
    slot.open(juce::CharPointer_UTF8("Expression \xe2\x86\x92 EQ Control"), std::move(dialog), 500, 380);
}
