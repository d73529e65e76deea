// The bank files of one manual: banks A and B, nine registrations each in a
// file of its own, and the list of custom banks, which are names only. A
// file we cannot take whole is kept aside before our first save replaces it.
// Read as it is made. Message thread only.
#pragma once

#include "common/FileStore.h"
#include "PresetFiles.h"

#include <array>
#include <initializer_list>
#include <vector>

class PresetBanks {
public:
    explicit PresetBanks(ManualType forManual);

    void loadBanks();
    // Both bank files, as one write: neither changes unless both could be
    // written. A failure's message gives the file that failed, then why.
    juce::Result saveBanks() { return save(Files::banks, { this }); }
    void loadCustomBankList();
    juce::Result saveCustomBankList() { return save(Files::customBankList, { this }); }  // as saveBanks
    // Those files of several manuals (null ones skipped) as one write, so
    // that what changed on both manuals is on disk for both or for neither.
    enum class Files { banks, customBankList };
    static juce::Result save(Files files, const std::vector<PresetBanks*>& banks);
    juce::StringArray getBankNames() const;

    // Stores preset in slot (1-9) of bank 0 (A) or 1 (B) and writes both
    // bank files; a custom bank or another slot stores nothing, but the
    // files are written all the same. When they could not be written the
    // slot holds what it held before, as the files still do.
    juce::Result storeInSlot(int bank, int slot, const PresetData& preset);

    std::array<PresetFiles::Slots, 2> bankPresets;
    juce::StringArray customBankNames;

private:
    GuardedFile& getBankFile(int bankIndex) { return bankIndex == 0 ? bankFileA : bankFileB; }

    const ManualType manual;
    GuardedFile bankFileA;
    GuardedFile bankFileB;
    GuardedFile customBankListFile;

    JUCE_DECLARE_NON_COPYABLE(PresetBanks)
};
