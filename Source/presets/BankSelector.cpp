/*
 * Lets the user pick the preset bank for both keyboards and runs export, import and bank creation
 * from the same list. A change of selection goes to handleSelectorChange, which either makes the
 * bank current or starts an action and puts the list back on selectedBankId. That id is the shared
 * state: export and import work out their bank from it. Dialog and chooser callbacks hold a
 * SafePointer, since the selector may be gone by the time the user answers. Creating and importing
 * change the banks in memory first, save them, and restore the old state if the save fails.
 */
#include "BankSelector.h"

#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "PresetKeyboard.h"

namespace {

juce::File getDocumentsFolder() { return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory); }

void showWarning(const juce::String& title, const juce::String& message)
{
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, title, message);
}

void showInfo(const juce::String& title, const juce::String& message)
{
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, title, message);
}

// The banks of the keyboards there are: what the selector edits and saves.
std::vector<PresetBanks*> banksOf(std::initializer_list<PresetKeyboard*> keyboards)
{
    std::vector<PresetBanks*> banks;
    // A null keyboard still gets an entry, so positions match the input: importBankFrom reads
    // entry 0 as the upper manual and entry 1 as the lower. PresetBanks::save skips the nulls.
    for (auto* keyboard : keyboards)
        banks.push_back(keyboard != nullptr ? &keyboard->getBanks() : nullptr);
    return banks;
}

} // namespace

BankSelector::BankSelector(PresetKeyboard* upper, PresetKeyboard* lower)
    : upperKeyboard(upper), lowerKeyboard(lower)
{
    setName("Bank Selector");
    setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff404040));
    setColour(juce::ComboBox::textColourId, juce::Colours::white);
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff606060));
    // Can be set before the list is filled, because updateBankSelectorList makes its selection
    // without notification.
    onChange = [this] { handleSelectorChange(); };
    // Custom banks saved earlier are listed from the start.
    updateBankSelectorList();
    // The handler runs once for bank A; a selection that does not change sends nothing.
    setSelectedId(0, juce::dontSendNotification);
    // The list update above has already selected bank A silently, so without the step through 0
    // this would go from 1 to 1 and the keyboards would not be told their bank.
    setSelectedId(bankAId, juce::sendNotificationAsync);
}

BankSelector::~BankSelector() = default;

void BankSelector::lookAndFeelChanged()
{
    // The base call replaces the text box, so the loop has to follow it; otherwise the flag would
    // be set on the box about to be dropped.
    juce::ComboBox::lookAndFeelChanged();
    for (auto* child : getChildren())
        child->setMouseClickGrabsKeyboardFocus(getMouseClickGrabsKeyboardFocus());
}

void BankSelector::handleSelectorChange()
{
    const int id = getSelectedId();
    // Example: with bank B in use, choosing the export entry gives id 101. The export starts, the
    // list returns to 2, and selectedBankId has stayed 2 throughout, so the chooser's callback
    // still finds the right bank.
    switch (id) {
    case importId: importBankToCurrentSlot(); break;
    case exportId: exportCurrentBank(); break;
    case newBankId: showNewBankDialog(); break;
    default:
        if (id >= 1)  // 0: nothing selected
            selectBank(id);
        return;
    }
    // The actions work on the bank in use, which stays selected.
    setSelectedId(selectedBankId, juce::dontSendNotification);
}

void BankSelector::selectBank(int id)
{
    selectedBankId = id;
    for (auto* keyboard : { upperKeyboard.getComponent(), lowerKeyboard.getComponent() })
        if (keyboard != nullptr) {
            // Clamped for each keyboard, since the list is built from the upper one and the lower
            // may hold fewer custom banks. With one custom bank the highest index is 2: id 3 gives
            // 2, and id 4 would give 2 as well.
            keyboard->currentBank = juce::jmin(id - 1, keyboard->getBanks().customBankNames.size() + 1);
            keyboard->repaintKeys();
        }
}

void BankSelector::updateBankSelectorList()
{
    // Read before clear(), which drops the selection.
    const int remembered = getSelectedId();
    clear(juce::dontSendNotification);
    addItem("Bank A", bankAId);
    addItem("Bank B", bankBId);
    if (upperKeyboard != nullptr) {
        // "Bank A", "Bank B", then the custom banks.
        const auto names = upperKeyboard->getBanks().getBankNames();
        // Names 0 and 1 are the fixed banks added above, so custom names start at 2: name 2 gets
        // id 3, name 3 gets id 4. The limit keeps these ids from running into the action ids that
        // start at 100.
        for (int i = 2; i < names.size() && i - 2 < PresetFiles::maxCustomBanks; ++i)
            addItem(names[i], firstCustomBankId + i - 2);
    }
    addSeparator();
    addItem("Exporter Bank...", exportId);
    addItem("Importer Bank...", importId);
    addSeparator();
    addItem("-- Nouveau Bank --", newBankId);

    // Only a bank id survives the rebuild. Nothing selected (0) or an action id (100 and up) falls
    // back to bank A.
    const int id = remembered >= 1 && remembered < newBankId ? remembered : bankAId;
    setSelectedId(id, juce::dontSendNotification);
    selectedBankId = id;
}

void BankSelector::showNewBankDialog()
{
    // Asked before the dialog opens so that nobody types a name in vain; createCustomBank checks
    // again because it can also be called without the dialog.
    if (refuseNewBankAtLimit())
        return;
    const SafePointer<BankSelector> safe(this);
    MessageBoxes::form({ juce::MessageBoxIconType::QuestionIcon, "New Preset Bank", "Enter a name for the new preset bank:",
                         { "Create", "Cancel" } },
                       { { "bankName", "Bank Name:", "My Bank", {} } },
                       [safe](int result, const juce::StringPairArray& texts) {
                           if (result == 1 && safe != nullptr)
                               safe->createCustomBank(texts["bankName"]);
                       });
}

bool BankSelector::createCustomBank(const juce::String& typedName)
{
    // A name of blanks only counts as empty and is turned down without a message.
    const auto name = typedName.trim();
    if (name.isEmpty())
        return false;
    if (refuseNewBankAtLimit())
        return false;

    const std::initializer_list<PresetKeyboard*> keyboards { upperKeyboard.getComponent(), lowerKeyboard.getComponent() };
    const auto banks = banksOf(keyboards);
    for (auto* manualBanks : banks)
        if (manualBanks != nullptr)
            manualBanks->customBankNames.add(name);
    // Listed only once both lists hold it on disk: a bank the next start
    // would not know is never offered.
    const auto written = PresetBanks::save(PresetBanks::Files::customBankList, banks);
    // add() put the name at the end of each list, so removing the last entry undoes exactly this
    // call's change.
    for (auto* manualBanks : banks)
        if (manualBanks != nullptr && written.failed())
            manualBanks->customBankNames.remove(manualBanks->customBankNames.size() - 1);
    for (auto* keyboard : keyboards)
        if (keyboard != nullptr && written.wasOk() && keyboard->onBanksChanged)
            keyboard->onBanksChanged();
    if (written.failed()) {
        showWarning("Bank Not Saved", "Could not write the custom bank list:\n" + written.getErrorMessage()
                                          + "\nThe bank '" + name + "' was not created.");
        return false;
    }
    // The rebuild keeps the current selection: the new bank is listed but not switched to.
    updateBankSelectorList();
    showInfo("Bank Created", "New preset bank '" + name + "' has been created.");
    return true;
}

bool BankSelector::refuseNewBankAtLimit() const
{
    // One full keyboard is enough to refuse, because a new name goes into the lists of both. The
    // message is shown here, so callers just return.
    for (const auto* keyboard : { upperKeyboard.getComponent(), lowerKeyboard.getComponent() })
        if (keyboard != nullptr && keyboard->getBanks().customBankNames.size() >= PresetFiles::maxCustomBanks) {
            showInfo("New Preset Bank",
                     "No more than " + juce::String(PresetFiles::maxCustomBanks) + " custom banks can be made.");
            return true;
        }
    return false;
}

juce::String BankSelector::getExportName() const
{
    // Custom banks all share one export name. It serves both as the suggested file name and as the
    // bank name written into the file.
    return selectedBankId == bankAId ? "Bank_A" : selectedBankId == bankBId ? "Bank_B" : "Bank_Custom";
}

void BankSelector::exportCurrentBank()
{
    // Held in a member so that the chooser is still alive when its callback brings the result; the
    // next export or import replaces it.
    chooser = std::make_unique<juce::FileChooser>("Exporter Bank de Presets",
                                                  getDocumentsFolder().getChildFile(getExportName() + ".pres"), "*.pres");
    const SafePointer<BankSelector> safe(this);
    Windows::launch(*chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                    [safe](const juce::FileChooser& shown) {
                        const auto file = shown.getResult();
                        // An empty File means the user cancelled.
                        if (safe != nullptr && file != juce::File())
                            safe->exportBankTo(file);
                    });
}

void BankSelector::exportBankTo(const juce::File& chosen)
{
    // The last extension is replaced, not extended: "Organ.v2" becomes "Organ.pres", which may be
    // a file the chooser never asked about. The test ignores case, so "Organ.PRES" stays as typed.
    const auto target = chosen.hasFileExtension(".pres") ? chosen : chosen.withFileExtension(".pres");
    // The user chose another name: never replace this one unasked.
    if (target != chosen && target.exists()) {
        const SafePointer<BankSelector> safe(this);
        MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon, "Exporter Bank de Presets",
                             "Le fichier existe deja:\n" + target.getFullPathName() + "\nLe remplacer ?",
                             { "Remplacer", "Annuler" } },
                           [safe, target](int result) {
                               // The target is captured by value, as exportBankTo has returned by
                               // the time the answer comes.
                               if (result == 1 && safe != nullptr)
                                   safe->writeExport(target);
                           });
        return;
    }
    writeExport(target);
}

void BankSelector::writeExport(const juce::File& target)
{
    // Read at the moment of writing, so the export takes the bank in use now, not the one in use
    // when the chooser opened.
    const int bankIndex = getBankIndex();
    const bool isStored = isStoredBank();
    // Stands in for a custom bank, which has no registrations of its own: its export holds default
    // records.
    const PresetFiles::Slots newRecords {};
    // Null tells makeExportedBank that this manual has no keyboard. Other results point into the
    // live banks or at the local newRecords, so they must be used before this method returns.
    const auto slotsOf = [&](const PresetKeyboard* keyboard) -> const PresetFiles::Slots* {
        if (keyboard == nullptr)
            return nullptr;
        // isStored guards the index: selectedBankId 5 gives index 4, which must not reach
        // bankPresets.
        return isStored ? &keyboard->getBanks().bankPresets[static_cast<size_t>(bankIndex)] : &newRecords;
    };
    const auto name = getExportName();
    const auto bank = PresetFiles::makeExportedBank(name, juce::Time::getCurrentTime().toString(true, true, true, false),
                                                    slotsOf(upperKeyboard), slotsOf(lowerKeyboard));
    // The chooser offers the Documents folder, which an account may not have.
    const auto folder = target.getParentDirectory();
    const auto created = folder.isDirectory() ? juce::Result::ok() : folder.createDirectory();
    // The folder failure is worded "path: reason" like those of the file layer, so describeFailure
    // below can take either.
    const auto written = created.wasOk() ? FileStore::writeJson(target, bank)
                                         : juce::Result::fail(target.getFullPathName() + ": its folder cannot be made ("
                                                              + created.getErrorMessage() + ")");
    if (written.wasOk())
        showInfo("Export Reussi", "Le bank '" + name + "' a ete exporte vers:\n" + target.getFileName());
    else
        showWarning("Erreur d'Export", "Impossible d'ecrire le fichier:\n" + FileStore::describeFailure(written));
}

void BankSelector::importBankToCurrentSlot()
{
    chooser = std::make_unique<juce::FileChooser>("Importer Bank de Presets", getDocumentsFolder(), "*.pres");
    const SafePointer<BankSelector> safe(this);
    Windows::launch(*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [safe](const juce::FileChooser& shown) {
                        const auto file = shown.getResult();
                        // Covers both a cancelled chooser and a typed name that does not exist;
                        // neither gets a message.
                        if (safe != nullptr && file.existsAsFile())
                            safe->importBankFrom(file);
                    });
}

void BankSelector::importBankFrom(const juce::File& file)
{
    const auto read = FileStore::read(file, FileStore::documentCap);
    // The file can vanish between the choice and the read; that is treated like a cancelled
    // import.
    if (read.status == FileStore::ReadStatus::missing)
        return;
    // Every refusal says which file and why, as the file layer does: "path: reason".
    juce::String failure = read.error;
    // Stays empty when the file cannot be read, so the one check further down handles that case
    // together with bad JSON and a wrong format.
    std::optional<PresetFiles::ExportedBank> bank;
    if (read.ok()) {
        // All of the file or none of it: a second export or a broken line
        // after the first object would otherwise be dropped unsaid.
        juce::String whyNot;
        const auto value = FileStore::parseJsonObject(read, whyNot);
        bank = PresetFiles::readExportedBank(value);
        if (value.isVoid())
            failure = file.getFullPathName() + ": " + whyNot;
        else if (!bank)
            failure = file.getFullPathName()
                + (value.hasProperty("format") ? ": its format is not " + juce::String(PresetFiles::exportFormat)
                                               : juce::String(": it has no format, so it is not an exported bank"));
    }
    if (!bank) {
        showWarning("Erreur d'Import", "Le fichier n'est pas un fichier de presets valide.\n"
                                           + FileStore::describeFailure(juce::Result::fail(failure)));
        return;
    }

    const int bankIndex = getBankIndex();
    const juce::String target = bankIndex == 0 ? "Bank A" : bankIndex == 1 ? "Bank B" : "Bank Custom";
    // Checked only after the file has been read, because the message quotes the bank name found in
    // it.
    if (!isStoredBank()) {
        showWarning("Erreur d'Import", "Le bank '" + bank->bankName + "' n'a pas ete importe: " + target
                                           + " ne garde pas de presets.\n" + file.getFullPathName());
        return;
    }

    // Both manuals change together or not at all: half an import would
    // leave one manual's registrations replaced and the other's not.
    struct Manual {
        PresetBanks* banks;
        // Refers into the local bank, which must outlive this struct. It may be dereferenced only
        // when banks is not null, as a manual missing from the file gets a null entry.
        const std::optional<std::vector<PresetData>>& presets;
        PresetFiles::Slots before {};
    };
    // A manual the file has no array for is left alone, its files too.
    const auto banks = banksOf({ bank->upper ? upperKeyboard.getComponent() : nullptr,
                                 bank->lower ? lowerKeyboard.getComponent() : nullptr });
    Manual manuals[] = { { banks[0], bank->upper }, { banks[1], bank->lower } };
    int count = 0;
    for (auto& manual : manuals) {
        if (manual.banks == nullptr)
            continue;
        auto& slots = manual.banks->bankPresets[static_cast<size_t>(bankIndex)];
        // Copied before the loop below overwrites the slots; this is what a failed save puts back.
        manual.before = slots;
        // Slots beyond the end of the array keep their registrations: three presets replace slots
        // 0 to 2. count runs on across both manuals, so three for each are reported as 6.
        for (size_t slot = 0; slot < manual.presets->size(); ++slot, ++count)
            slots[slot] = (*manual.presets)[slot];
    }
    // The files are written from bankPresets, so the slots must already hold the new registrations
    // here.
    const auto written = PresetBanks::save(PresetBanks::Files::banks, banks);
    // Registrations that are not on disk would be gone at the next start:
    // the keyboards keep what their files still hold.
    if (written.failed())
        for (const auto& manual : manuals)
            if (manual.banks != nullptr)
                manual.banks->bankPresets[static_cast<size_t>(bankIndex)] = manual.before;
    // Comes after a possible rollback, so the keys show what was really kept.
    repaintKeyboards();

    if (written.failed())
        showWarning("Erreur d'Import", "Le bank '" + bank->bankName + "' n'a pas ete importe: aucun preset n'a change.\n"
                                           "Impossible d'ecrire le fichier:\n" + written.getErrorMessage());
    else
        showInfo("Import Reussi", "Le bank '" + bank->bankName + "' a ete importe dans " + target + ".\n"
                                      + juce::String(count) + " presets importes.");
}

void BankSelector::repaintKeyboards()
{
    for (auto* keyboard : { upperKeyboard.getComponent(), lowerKeyboard.getComponent() })
        if (keyboard != nullptr)
            keyboard->repaintKeys();
}
