// Built-in banks of twelve registrations per manual, filled from a programme
// text of numbered blocks in braces (the default.pgm form). This reader is
// deliberately its own: line based, case sensitive and lenient, unlike the
// engine's .pgm reader.
#pragma once

#include "PresetData.h"

class PresetManager {
public:
    static constexpr int numBanks = 3;
    static constexpr int numPresetsPerBank = 12;

    PresetManager();

    // third_party/pgm/default.pgm under the working folder.
    static juce::File getDefaultProgramFile();
    // When that file exists: loaded for the upper and then the lower manual.
    void loadDefaultProgramFile();

    // True when at least one complete block was read. A missing, empty or
    // too large (1 MiB) file, or a manual without a bank, gives false.
    bool loadProgramFile(const juce::File& file, ManualType manual);
    bool loadProgramText(const juce::String& text, ManualType manual);

    // One block into the slot its number selects for the manual; a number
    // outside the manual's slots is parsed and dropped.
    static void parseAndStorePreset(int number, const juce::String& block, PresetBank& bank, ManualType manual);
    // One key from "perc=" on: sets the field the key names from the block.
    static void parseParameter(const juce::String& block, const juce::String& key, PresetData& preset);

    const PresetBank& getBank(ManualType manual) const;

private:
    std::array<PresetBank, numBanks> banks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetManager)
};
