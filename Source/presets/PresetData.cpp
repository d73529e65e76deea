/*
 * Turns a registration into a JSON object and back, and maps vibrato selector positions to mode
 * numbers. Drawbars travel as one digit string, so saving and loading meet in the same pair of
 * string functions. Writing copies the fields as they stand; the limits on numbers are applied on
 * the way in.
 */
#include "PresetData.h"

#include "common/CheckedNumbers.h"

namespace {

// Indexed by selector position: position 3 (C2) gives mode 5. The reverse search reads this same
// table, so the two directions cannot disagree.
constexpr int vibratoModeByPosition[] = { 1, 4, 2, 5, 3, 6 };

} // namespace

int getVibratoModeForPosition(int position) { return vibratoModeByPosition[juce::jlimit(0, 5, position)]; }

int getVibratoPositionForMode(int mode)
{
    for (int position = 0; position < 6; ++position)
        if (vibratoModeByPosition[position] == mode)
            return position;
    return -1;
}

juce::var PresetData::toJSON() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("name", name);
    object->setProperty("drawbars", getDrawbarsString());
    object->setProperty("percOn", percOn);
    object->setProperty("percSoft", percSoft);
    object->setProperty("percFast", percFast);
    object->setProperty("perc3rd", perc3rd);
    object->setProperty("vibratoMode", vibratoMode);
    object->setProperty("vibratoUpper", vibratoUpper);
    object->setProperty("vibratoLower", vibratoLower);
    object->setProperty("rotarySpeed", rotarySpeed);
    object->setProperty("overdriveOn", overdriveOn);
    object->setProperty("reverbMix", static_cast<double>(reverbMix));
    return juce::var(object.release());
}

PresetData PresetData::fromJSON(const juce::var& value)
{
    // A value that is no object returns these defaults, with rotary speed 1; an object that merely
    // lacks rotarySpeed gets 0.
    PresetData preset;
    // An array passes isObject(); only a DynamicObject is a record.
    if (value.getDynamicObject() == nullptr)
        return preset;
    // Every member is read: a missing one gives "", false or 0, like var does.
    preset.name = value["name"].toString();
    // A failed parse does not reject the record: a string of the wrong length leaves all nine
    // drawbars at 8.
    preset.setDrawbarsFromString(value["drawbars"].toString());
    preset.percOn = value["percOn"];
    preset.percSoft = value["percSoft"];
    preset.percFast = value["percFast"];
    preset.perc3rd = value["perc3rd"];
    // Held to the range before it is narrowed, so 4294967297 never wraps to 1.
    using CheckedNumbers::readDoubleVar;
    preset.vibratoMode = static_cast<int>(readDoubleVar(value["vibratoMode"], 0.0, 0, 6));
    preset.vibratoUpper = value["vibratoUpper"];
    preset.vibratoLower = value["vibratoLower"];
    preset.rotarySpeed = static_cast<int>(readDoubleVar(value["rotarySpeed"], 0.0, 0, 2));
    preset.overdriveOn = value["overdriveOn"];
    preset.reverbMix = static_cast<float>(readDoubleVar(value["reverbMix"], 0.0, 0.0, 1.0));
    return preset;
}

juce::String PresetData::getDrawbarsString() const
{
    juce::String text;
    for (int i = 0; i < numDrawbars; ++i) {
        if (i == 3 || i == 7)
            text << ' ';
        text << drawbars[static_cast<size_t>(i)];
    }
    return text;
}

bool PresetData::setDrawbarsFromString(const juce::String& text)
{
    const auto digits = text.removeCharacters(" -_\"");
    // Checked before the first write, so a wrong length changes no drawbar.
    if (digits.length() != numDrawbars)
        return false;
    for (int i = 0; i < numDrawbars; ++i) {
        const auto c = digits[i];
        if (c < '0' || c > '8')
            return false;
        // Written as the loop goes: "888 0009 88" sets the first six drawbars, then stops at the
        // 9.
        drawbars[static_cast<size_t>(i)] = static_cast<int>(c - '0');
    }
    return true;
}
