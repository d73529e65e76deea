// The three JSON files that hold registrations or bank names: a keyboard's
// bank file, its custom-bank list, and an exported bank. These functions
// only build and read the JSON values; the callers go through the file layer.
#pragma once

#include "PresetData.h"

#include <optional>

namespace PresetFiles {

constexpr int numSlots = 9;
// Custom bank n is item n + 2 of the bank selector, whose fixed items start at 100.
constexpr int maxCustomBanks = 97;
constexpr const char* currentVersion = "1.0";
constexpr const char* exportFormat = "CorvanthePresetBank";

using Slots = std::array<PresetData, numSlots>;

// ~/.config/CorvantheDirty/presets and the files in it; bankIndex 0 is A, 1 is B.
juce::File getPresetFolder();
juce::File getBankFile(ManualType manual, int bankIndex);
juce::File getCustomBankListFile(ManualType manual);

juce::var makeBankFile(ManualType manual, int bankIndex, const Slots& slots);
// False, with the slots untouched, unless the value is an object holding a
// presets array; its first nine entries replace slots 1-9, fewer leave the rest.
bool readBankFile(const juce::var& file, Slots& slots);
bool hasCurrentVersion(const juce::var& file);

juce::var makeCustomBankList(const juce::StringArray& names);
struct CustomBankList {
    juce::StringArray names;  // empty names dropped, at most maxCustomBanks
    bool isComplete = true;   // false when names past the limit were left out
};
// Nothing unless the value is an object holding a banks array.
std::optional<CustomBankList> readCustomBankList(const juce::var& file);

// A missing keyboard exports an empty array (null slots).
juce::var makeExportedBank(const juce::String& bankName, const juce::String& exportDate,
                           const Slots* upper, const Slots* lower);
struct ExportedBank {
    juce::String bankName;  // "Inconnu" when the file names none
    // Absent when the member is not an array; at most nine entries.
    std::optional<std::vector<PresetData>> upper, lower;
};
// Nothing unless the value is an object whose format is exportFormat.
std::optional<ExportedBank> readExportedBank(const juce::var& file);

} // namespace PresetFiles
