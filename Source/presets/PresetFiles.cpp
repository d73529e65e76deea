/*
 * Builds the JSON values for bank files, custom bank lists and exported banks, and reads them
 * back. Both kinds of bank file share makeArray and readEntries, so a registration has one form in
 * each. The readers check the outer shape first and report failure without a partial result;
 * single entries are treated leniently, since PresetData::fromJSON accepts any value. No function
 * here opens a file.
 */
#include "PresetFiles.h"

namespace PresetFiles {

namespace {

juce::String getBankLetter(int bankIndex) { return bankIndex == 0 ? "A" : "B"; }

juce::var makeArray(const Slots* slots)
{
    juce::Array<juce::var> entries;
    if (slots != nullptr)
        for (const auto& preset : *slots)
            entries.add(preset.toJSON());
    return entries;
}

// Nothing means the member is no array; an empty vector means an array without entries. Callers
// rely on the difference.
std::optional<std::vector<PresetData>> readEntries(const juce::var& member)
{
    const auto* entries = member.getArray();
    if (entries == nullptr)
        return std::nullopt;
    std::vector<PresetData> presets;
    // An entry that is no object still takes its place as an empty registration, so later entries
    // keep their slot numbers.
    for (int i = 0; i < entries->size() && i < numSlots; ++i)
        presets.push_back(PresetData::fromJSON(entries->getReference(i)));
    return presets;
}

} // namespace

juce::File getPresetFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("CorvantheDirty")
        .getChildFile("presets");
}

juce::File getBankFile(ManualType manual, int bankIndex)
{
    return getPresetFolder().getChildFile(getManualName(manual) + "_Bank" + getBankLetter(bankIndex) + ".pres");
}

juce::File getCustomBankListFile(ManualType manual)
{
    return getPresetFolder().getChildFile(getManualName(manual) + "_CustomBanks.json");
}

juce::var makeBankFile(ManualType manual, int bankIndex, const Slots& slots)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("version", currentVersion);
    object->setProperty("manual", getManualName(manual));
    object->setProperty("bankName", "Bank " + getBankLetter(bankIndex));
    object->setProperty("presets", makeArray(&slots));
    return juce::var(object.release());
}

bool readBankFile(const juce::var& file, Slots& slots)
{
    if (file.getDynamicObject() == nullptr)
        return false;
    const auto presets = readEntries(file["presets"]);
    if (!presets)
        return false;
    // Cannot overrun, as readEntries stops at numSlots. With four entries, slots 1-4 are replaced
    // and 5-9 keep what they held.
    std::copy(presets->begin(), presets->end(), slots.begin());
    return true;
}

// Compared as text; a file without the member gives "" and does not match. readBankFile does not
// ask, so the check is up to the caller.
bool hasCurrentVersion(const juce::var& file) { return file["version"].toString() == currentVersion; }

juce::var makeCustomBankList(const juce::StringArray& names)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("banks", juce::Array<juce::var>(names.begin(), names.size()));
    return juce::var(object.release());
}

std::optional<CustomBankList> readCustomBankList(const juce::var& file)
{
    if (file.getDynamicObject() == nullptr)
        return std::nullopt;
    const auto* banks = file["banks"].getArray();
    if (banks == nullptr)
        return std::nullopt;
    CustomBankList list;
    for (const auto& entry : *banks) {
        // A hand-edited list may hold "" or an object; neither names a bank
        // the selector could show.
        if (entry.isObject() || entry.isArray() || entry.toString().trim().isEmpty())
            continue;
        // Tested only when another usable name turns up: exactly 97 names leave the list complete,
        // the 98th marks it incomplete. Blank entries after the 97th change nothing.
        if (list.names.size() == maxCustomBanks) {
            list.isComplete = false;
            break;
        }
        // Trimming served only the test above; the name keeps its outer blanks.
        list.names.add(entry.toString());
    }
    return list;
}

juce::var makeExportedBank(const juce::String& bankName, const juce::String& exportDate,
                           const Slots* upper, const Slots* lower)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("version", currentVersion);
    object->setProperty("format", exportFormat);
    object->setProperty("bankName", bankName);
    object->setProperty("exportDate", exportDate);
    object->setProperty("upperPresets", makeArray(upper));
    object->setProperty("lowerPresets", makeArray(lower));
    return juce::var(object.release());
}

std::optional<ExportedBank> readExportedBank(const juce::var& file)
{
    const auto* object = file.getDynamicObject();
    if (object == nullptr || file["format"].toString() != exportFormat)
        return std::nullopt;
    ExportedBank bank;
    // Asks whether the member exists, so a name stored as "" stays "" and does not become the
    // fallback.
    bank.bankName = object->hasProperty("bankName") ? file["bankName"].toString() : juce::String("Inconnu");
    // Each manual is read on its own: one may be absent while the other is returned, and even with
    // both absent the bank itself is valid.
    bank.upper = readEntries(file["upperPresets"]);
    bank.lower = readEntries(file["lowerPresets"]);
    return bank;
}

} // namespace PresetFiles
