#include "PresetBanks.h"

#include "common/MessageBoxes.h"

namespace {

// A save that found the user's file unusable moved it aside first; say where, once.
void tellAboutKeptCopy(const GuardedFile& file)
{
    const auto kept = file.getKeptCopy();
    if (kept != juce::File())
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Preset File Kept",
                                  "This file could not be used as it was:\n" + file.getFile().getFullPathName()
                                      + "\nIt was kept as:\n" + kept.getFullPathName());
}

juce::String toJson(const juce::var& value) { return juce::JSON::toString(value, true, 15); }

} // namespace

PresetBanks::PresetBanks(ManualType forManual)
    : manual(forManual),
      bankFileA(PresetFiles::getBankFile(forManual, 0), FileStore::documentCap),
      bankFileB(PresetFiles::getBankFile(forManual, 1), FileStore::documentCap),
      customBankListFile(PresetFiles::getCustomBankListFile(forManual), FileStore::settingsCap)
{
    loadBanks();
}

juce::Result PresetBanks::storeInSlot(int bank, int slot, const PresetData& preset)
{
    const bool stored = (bank == 0 || bank == 1) && slot >= 1 && slot <= PresetFiles::numSlots;
    auto* target = stored ? &bankPresets[static_cast<size_t>(bank)][static_cast<size_t>(slot - 1)] : nullptr;
    const auto previous = target != nullptr ? *target : PresetData();
    if (target != nullptr)
        *target = preset;
    const auto written = saveBanks();
    // What is not on disk would be gone at the next start: the slot keeps
    // its old registration, as both files still do.
    if (written.failed() && target != nullptr)
        *target = previous;
    return written;
}

void PresetBanks::loadBanks()
{
    for (int bank = 0; bank < 2; ++bank) {
        auto& file = getBankFile(bank);
        const auto value = file.loadJsonObject();
        // A file we cannot take whole, or of another version, is kept aside
        // before our first save replaces it.
        if (!value.isVoid() && (!PresetFiles::readBankFile(value, bankPresets[static_cast<size_t>(bank)])
                                || !PresetFiles::hasCurrentVersion(value)))
            file.markUnusable();
    }
    loadCustomBankList();
}

juce::Result PresetBanks::save(Files files, const std::vector<PresetBanks*>& banks)
{
    std::vector<GuardedFile::Save> saves;
    for (auto* manualBanks : banks) {
        if (manualBanks == nullptr)
            continue;
        if (files == Files::customBankList) {
            saves.push_back({ manualBanks->customBankListFile,
                              toJson(PresetFiles::makeCustomBankList(manualBanks->customBankNames)) });
            continue;
        }
        for (int bank = 0; bank < 2; ++bank)
            saves.push_back({ manualBanks->getBankFile(bank),
                              toJson(PresetFiles::makeBankFile(manualBanks->manual, bank,
                                                               manualBanks->bankPresets[static_cast<size_t>(bank)])) });
    }
    const auto result = GuardedFile::saveAll(saves);
    for (const auto& saved : saves)
        tellAboutKeptCopy(saved.file);
    return result.wasOk() ? result : juce::Result::fail(FileStore::describeFailure(result));
}

void PresetBanks::loadCustomBankList()
{
    const auto value = customBankListFile.loadJsonObject();
    if (value.isVoid())
        return;
    const auto list = PresetFiles::readCustomBankList(value);
    if (list)
        customBankNames = list->names;
    // Names past the limit would be lost by the next save: keep the file aside.
    if (!list || !list->isComplete)
        customBankListFile.markUnusable();
}

juce::StringArray PresetBanks::getBankNames() const
{
    juce::StringArray names { "Bank A", "Bank B" };
    names.addArray(customBankNames);
    return names;
}
