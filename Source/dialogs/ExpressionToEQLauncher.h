// The console's expression-to-EQ window: modal, at most one at a time. A
// window that shows is brought to the front; otherwise a new one opens on the
// link given. Save hands the link to the owner, who keeps it in memory only,
// and closes the window; Cancel closes it.
#pragma once

#include "ExpressionToEQDialog.h"
#include "ModalDialogSlot.h"
#include "controls/ExpressionEqLink.h"

class ExpressionToEQLauncher {
public:
    explicit ExpressionToEQLauncher(LanguageManager& languageManager);

    // expressionMax is only shown.
    void show(const ExpressionEqLink& link, int expressionMax);
    // Save: the link as the dialog left it.
    std::function<void(const ExpressionEqLink&)> onSaved;

    HidingDialogWindow* getWindow() const { return slot.getWindow(); }
    ExpressionToEQDialog* getDialog() const { return dynamic_cast<ExpressionToEQDialog*>(slot.getContent()); }

private:
    LanguageManager& languageManager;
    ModalDialogSlot slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpressionToEQLauncher)
};
