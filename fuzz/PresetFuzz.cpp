// Feeds arbitrary bytes to the readers of preset files: as JSON to the bank
// file, custom-bank list and exported bank readers, and as text to the
// default.pgm reader. Every registration read must lie within its ranges and
// survive its own JSON text.
#include "common/FileStore.h"
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkRecord(const PresetData& preset)
{
    for (int drawbar : preset.drawbars)
        check(drawbar >= 0 && drawbar <= 8);
    check(preset.vibratoMode >= 0 && preset.vibratoMode <= 6);
    check(preset.rotarySpeed >= 0 && preset.rotarySpeed <= 2);
    check(std::isfinite(preset.reverbMix) && preset.reverbMix >= 0.0f && preset.reverbMix <= 1.0f);
    if (preset == PresetData())
        return;  // most slots: their text is always the same
    const auto written = FileStore::parseJsonObject(juce::JSON::toString(preset.toJSON(), true, 15));
    check(!written.isVoid() && PresetData::fromJSON(written) == preset);
}

void checkEntries(const std::optional<std::vector<PresetData>>& entries)
{
    if (!entries)
        return;
    check(entries->size() <= PresetFiles::numSlots);
    for (const auto& preset : *entries)
        checkRecord(preset);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Decoded as the file layer decodes what it reads.
    FileStore::ReadResult file;
    file.data = juce::MemoryBlock(data, size);
    const auto text = file.text();

    const auto value = FileStore::parseJsonObject(text);
    if (!value.isVoid()) {
        PresetFiles::Slots slots;
        if (PresetFiles::readBankFile(value, slots))
            for (const auto& preset : slots)
                checkRecord(preset);
        if (const auto list = PresetFiles::readCustomBankList(value)) {
            check(list->names.size() <= PresetFiles::maxCustomBanks);
            for (const auto& name : list->names)
                check(name.trim().isNotEmpty());
        }
        if (const auto bank = PresetFiles::readExportedBank(value)) {
            checkEntries(bank->upper);
            checkEntries(bank->lower);
        }
        checkRecord(PresetData::fromJSON(value));
    }

    PresetManager manager;
    for (auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal }) {
        manager.loadProgramText(text, manual);
        const auto& bank = manager.getBank(manual);
        check(bank.presets.size() == static_cast<size_t>(PresetManager::numPresetsPerBank));
        for (const auto& preset : bank.presets)
            checkRecord(preset);
    }
    return 0;
}
