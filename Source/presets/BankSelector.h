// The console's bank selector, shared by the two preset keyboards: banks A
// and B, the custom banks, and the export, import and new-bank actions on the
// selected bank. Every file step has a chooser-free form (exportBankTo,
// importBankFrom, createCustomBank). Message thread only.
#pragma once

#include "PresetFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetKeyboard;

class BankSelector : public juce::ComboBox {
public:
    enum ItemId { bankAId = 1, bankBId = 2, firstCustomBankId = 3, newBankId = 100, exportId = 101, importId = 102 };

    // Either keyboard may be null. Lists the custom banks they read at start and selects bank A with an asynchronous
    // notification, so the change handler runs once on the first loop turn.
    // onChange is the selector's own: do not replace it.
    BankSelector(PresetKeyboard* upper, PresetKeyboard* lower);
    ~BankSelector() override;

    // The list's text box is made anew on every change of look or colour: it
    // takes the keys on a click exactly when the list does.
    void lookAndFeelChanged() override;

    // The id of the bank last chosen; the actions work on bank selectedBankId - 1.
    int getSelectedBankId() const { return selectedBankId; }

    void handleSelectorChange();
    void updateBankSelectorList();

    void showNewBankDialog();
    // The dialog's Create step: false when nothing was created.
    bool createCustomBank(const juce::String& typedName);

    void exportCurrentBank();
    // The chooser's step. A name without .pres gets it; when that swap lands
    // on a file that exists, the user is asked before it is replaced.
    void exportBankTo(const juce::File& chosen);
    void importBankToCurrentSlot();
    void importBankFrom(const juce::File& file);

    // "Bank_A", "Bank_B" or "Bank_Custom" after selectedBankId.
    juce::String getExportName() const;

private:
    int getBankIndex() const { return selectedBankId - 1; }
    // Banks A and B hold registrations; a custom bank holds none.
    bool isStoredBank() const { return getBankIndex() == 0 || getBankIndex() == 1; }
    void selectBank(int id);
    // Custom bank ids must stay below the fixed ids; says so when full.
    bool refuseNewBankAtLimit() const;
    void writeExport(const juce::File& target);
    void repaintKeyboards();

    juce::Component::SafePointer<PresetKeyboard> upperKeyboard, lowerKeyboard;
    int selectedBankId = bankAId;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BankSelector)
};
