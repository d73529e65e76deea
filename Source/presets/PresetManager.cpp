/*
 * Reads programme text into one bank of registrations per manual. loadProgramText gathers the
 * lines of a block from its opening to its closing brace, then parseAndStorePreset picks out the
 * known keys and files the result under the slot for the block's number. The same text can be
 * loaded for several manuals, each keeping just the numbers that belong to it. Slots the text does
 * not name keep their contents, so loading a second file adds to the first.
 */
#include "PresetManager.h"

#include "common/CheckedNumbers.h"
#include "common/FileStore.h"

#include <cmath>

namespace {

// Slot 1-12 of a block number, or 0 when the manual has no slot for it.
int getSlotForNumber(int number, ManualType manual)
{
    // Upper 82-93 and lower 64-75 map straight to 1-12. The pedal's slots come from two ranges:
    // 61-63 give 1-3, and 2-10 give 4-12.
    switch (manual) {
    case ManualType::Upper: return number >= 82 && number <= 93 ? number - 81 : 0;
    case ManualType::Lower: return number >= 64 && number <= 75 ? number - 63 : 0;
    case ManualType::Pedal:
        if (number >= 61 && number <= 63)
            return number - 60;
        return number >= 2 && number <= 10 ? number + 2 : 0;
    }
    return 0;
}

// From start to the next comma or closing brace, whichever comes first,
// trimmed; empty when neither follows.
juce::String getValueFrom(const juce::String& block, int start)
{
    const int comma = block.indexOfChar(start, ',');
    const int brace = block.indexOfChar(start, '}');
    // A missing delimiter is -1, which a plain minimum would wrongly choose, so jmin is used only
    // when both were found.
    const int end = comma < 0 ? brace : (brace < 0 ? comma : juce::jmin(comma, brace));
    return end < 0 ? juce::String() : block.substring(start, end).trim();
}

bool isOneOf(const juce::String& value, std::initializer_list<const char*> words)
{
    // The comparison is case-sensitive: "on" matches, "On" does not.
    for (const auto* word : words)
        if (value == word)
            return true;
    return false;
}

bool isOnWord(const juce::String& value) { return isOneOf(value, { "on", "yes", "true", "enabled" }); }

int getVibratoMode(const juce::String& value)
{
    // The order is the numbering: "v1" is found at index 0 and gives 1, "c1" at 3 gives 4. Any
    // other word gives 0, no vibrato.
    const char* const names[] = { "v1", "v2", "v3", "c1", "c2", "c3" };
    for (int i = 0; i < 6; ++i)
        if (value == names[i])
            return i + 1;
    return 0;
}

} // namespace

PresetManager::PresetManager()
{
    const char* const names[] = { "Upper Default", "Lower Default", "Pedal Default" };
    // The records start with empty names, so each slot counts as empty until a block fills it.
    for (int i = 0; i < numBanks; ++i)
        banks[static_cast<size_t>(i)] = { names[i], std::vector<PresetData>(numPresetsPerBank) };
}

juce::File PresetManager::getDefaultProgramFile()
{
    return juce::File::getCurrentWorkingDirectory().getChildFile("third_party/pgm/default.pgm");
}

void PresetManager::loadDefaultProgramFile()
{
    const auto file = getDefaultProgramFile();
    if (!file.existsAsFile())
        return;
    // The file is read and parsed once per manual; the block numbers decide which blocks each pass
    // keeps. The pedal bank is not loaded here.
    loadProgramFile(file, ManualType::Upper);
    loadProgramFile(file, ManualType::Lower);
}

bool PresetManager::loadProgramFile(const juce::File& file, ManualType manual)
{
    // The cap also bounds a block left open to the end of the file.
    const auto read = FileStore::read(file, FileStore::settingsCap);
    return read.ok() && loadProgramText(read.text(), manual);
}

bool PresetManager::loadProgramText(const juce::String& text, ManualType manual)
{
    const int index = static_cast<int>(manual);
    if (text.isEmpty() || index < 0 || index >= numBanks)
        return false;
    auto& bank = banks[static_cast<size_t>(index)];

    juce::String block;
    int number = -1;
    int count = 0;
    // Resetting number to -1 closes the block, so text up to the next opening brace is ignored.
    const auto store = [&] {
        parseAndStorePreset(number, block, bank, manual);
        ++count;
        block.clear();
        number = -1;
    };
    for (const auto& rawLine : juce::StringArray::fromLines(text)) {
        const auto line = rawLine.trim();
        if (line.isEmpty() || line.startsWithChar('#'))
            continue;
        if (line.containsChar('{')) {
            // A block still open is dropped.
            number = CheckedNumbers::readIntText(line.upToFirstOccurrenceOf("{", false, false).trim(),
                                                 std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            // Keeps the whole line, since settings may follow the brace and a block may open and
            // close on one line.
            block = line;
            if (line.containsChar('}'))
                store();
        } else if (number >= 0) {
            // Lines are joined by a blank, not a comma: a value at the end of a line needs its own
            // comma or brace, or it runs on into the next line.
            block << ' ' << line;
            if (line.containsChar('}'))
                store();
        }
    }
    // Counts the blocks that were closed, including those whose number has no slot on this manual,
    // so true does not prove that a slot changed.
    return count > 0;
}

void PresetManager::parseAndStorePreset(int number, const juce::String& block, PresetBank& bank, ManualType manual)
{
    PresetData preset;

    const int nameKey = block.indexOf("name=");
    if (nameKey >= 0) {
        // The 5 skips "name=". If either quote is missing the name stays empty, and block 82 is
        // then called "Preset 82".
        const int open = block.indexOfChar(nameKey + 5, '"');
        const int close = open < 0 ? -1 : block.indexOfChar(open + 1, '"');
        if (close >= 0)
            preset.name = block.substring(open + 1, close);
    }
    if (preset.name.isEmpty())
        preset.name = "Preset " + juce::String(number);

    // The digits are taken as written. In the programme files 8 means fully
    // out, in a registration fully in: nothing reads these banks yet, and a
    // future reader must invert them.
    const int drawbarKey = block.indexOf("drawbars=");
    if (drawbarKey >= 0) {
        const int start = drawbarKey + 9;
        juce::String text;
        // Quoted digits end at the closing quote, others at the next comma or brace. Blanks inside
        // do no harm, as setDrawbarsFromString removes them.
        if (start < block.length() && block[start] == '"') {
            const int close = block.indexOfChar(start + 1, '"');
            if (close >= 0)
                text = block.substring(start + 1, close);
        } else {
            text = getValueFrom(block, start);
        }
        if (text.isNotEmpty())
            preset.setDrawbarsFromString(text);
    }

    // The equals sign is part of each key, so "vibrato=" cannot match inside "vibratoupper=", nor
    // "perc=" inside "percvol=".
    for (const auto* key : { "perc=", "percvol=", "percspeed=", "percharm=", "vibrato=", "vibratoupper=",
                             "vibratolower=", "rotaryspeed=", "overdrive=", "reverbmix=" })
        parseParameter(block, key, preset);

    // A number that belongs to another manual gives slot 0 and the parsed record is dropped. When
    // two blocks share a number, the later one wins.
    const int slot = getSlotForNumber(number, manual);
    if (slot >= 1 && slot <= static_cast<int>(bank.presets.size()))
        bank.presets[static_cast<size_t>(slot - 1)] = preset;
}

void PresetManager::parseParameter(const juce::String& block, const juce::String& key, PresetData& preset)
{
    // Finds the first occurrence anywhere in the block. A key that is absent leaves the field at
    // its default.
    const int at = block.indexOf(key);
    if (at < 0)
        return;
    const auto value = getValueFrom(block, at + key.length());

    if (key == "perc=")
        preset.percOn = isOnWord(value);
    else if (key == "percvol=")
        preset.percSoft = isOneOf(value, { "soft", "low", "lo" });
    else if (key == "percspeed=")
        preset.percFast = isOneOf(value, { "fast", "high", "hi" });
    else if (key == "percharm=")
        preset.perc3rd = isOneOf(value, { "third", "3rd", "high", "hi" });
    else if (key == "vibrato=")
        preset.vibratoMode = getVibratoMode(value);
    else if (key == "vibratoupper=")
        preset.vibratoUpper = isOnWord(value);
    else if (key == "vibratolower=")
        preset.vibratoLower = isOnWord(value);
    else if (key == "rotaryspeed=") {
        // An unknown word keeps the default, slow; the on/off settings, in contrast, become false
        // on an unknown word.
        if (isOneOf(value, { "stop", "stopped", "zero", "break" }))
            preset.rotarySpeed = 0;
        else if (isOneOf(value, { "chorale", "slow", "low", "lo" }))
            preset.rotarySpeed = 1;
        else if (isOneOf(value, { "tremolo", "fast", "high", "hi" }))
            preset.rotarySpeed = 2;
    } else if (key == "overdrive=")
        preset.overdriveOn = isOnWord(value);
    else if (key == "reverbmix=") {
        // Text that is no number counts as 0. Finite values are limited, so 1.7 gives 1, while an
        // infinite one gives 0 and not the upper limit.
        const double mix = CheckedNumbers::parseDouble(value).value_or(0.0);
        preset.reverbMix = std::isfinite(mix) ? static_cast<float>(juce::jlimit(0.0, 1.0, mix)) : 0.0f;
    }
}

const PresetBank& PresetManager::getBank(ManualType manual) const
{
    // The index is limited so that a manual without a bank here still gets a valid reference, to
    // the nearest bank.
    return banks[static_cast<size_t>(juce::jlimit(0, numBanks - 1, static_cast<int>(manual)))];
}
