/*
 * Stores a preset through PresetBanks for a table of banks and slots, and compares the slots in
 * memory with those a second PresetBanks reads back from disk.
 */
#include "presets/PresetBanks.h"

#include "PresetPrinting.h"
#include "PresetTestFiles.h"
#include "ReadOnlyFolder.h"
#include "RecordedBoxes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A manual's banks alone, with no keyboard to check the key first: a store
// is in its slot and in both files, or in neither, and says nothing itself.
TEST(PresetBanksStore, AStoreIsInTheSlotAndOnDiskOrInNeither)
{
    struct Case {
        const char* name;
        int bank;
        int slot;
        bool writable;
        bool inSlot;
    };
    const Case cases[] = {
        { "bank A, first slot", 0, 1, true, true },
        { "bank B, last slot", 1, 9, true, true },
        { "a custom bank", 2, 3, true, false },
        { "slot 0", 0, 0, true, false },
        { "slot 10", 1, 10, true, false },
        { "bank A, files not writable", 0, 4, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a home of its own, made before the banks are constructed, since they read
        // their files then.
        TempHome home;
        RecordedBoxes boxes;
        writeText(PresetFiles::getBankFile(ManualType::Lower, 0), makeBankFileText(ManualType::Lower, 0, "A", 9));
        writeText(PresetFiles::getBankFile(ManualType::Lower, 1), makeBankFileText(ManualType::Lower, 1, "B", 5));
        PresetBanks banks(ManualType::Lower);
        const auto before = banks.bankPresets;
        ASSERT_EQ(before[0][8].name, "A 9");

        PresetData preset;
        preset.name = "Stored";
        preset.drawbars = { 8, 8, 8, 0, 0, 0, 0, 0, 8 };
        juce::Result written = juce::Result::ok();
        {
            // The folder is read-only until this block ends, which covers the store but not the
            // reading back below.
            const auto readOnly = c.writable ? nullptr : std::make_unique<ReadOnlyFolder>(PresetFiles::getPresetFolder());
            written = banks.storeInSlot(c.bank, c.slot, preset);
        }

        // Follows writable, not inSlot: a custom bank, slot 0 or slot 10 is reported as ok
        // although nothing is stored.
        EXPECT_EQ(written.wasOk(), c.writable) << written.getErrorMessage();
        // Slots count from 1, so bank 1 with slot 9 is expected at [1][8]. Everything else must
        // equal the copy taken before the store.
        auto expected = before;
        if (c.inSlot)
            expected[static_cast<size_t>(c.bank)][static_cast<size_t>(c.slot - 1)] = preset;
        EXPECT_EQ(banks.bankPresets, expected);
        EXPECT_EQ(PresetBanks(ManualType::Lower).bankPresets, expected) << "what the next start reads";
        EXPECT_TRUE(boxes.shown.empty()) << "the keyboard words the outcome";
    }
}

} // namespace
