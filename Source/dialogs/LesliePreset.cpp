/*
 * Turns rotary-speaker presets into JSON and back, and builds a few ready-made ones. Loading goes
 * from a size-capped file read through checks on the text to fromJson, which lays the file's
 * values over the present ones and then clamps them. Saving runs toJson and hands the text to the
 * file store. Values are written through setValue, so each has its parameter type's precision.
 */
#include "LesliePreset.h"

#include "common/FileStore.h"

#include <cmath>
#include <stdexcept>

namespace {

using LeslieParameters::numParameters;
using LeslieParameters::parameters;

// A member's text: strings and numbers as written, nothing for objects and
// arrays (JUCE would give their addresses).
juce::String textOf(const juce::var& member)
{
    if (member.isObject() || member.isArray() || member.isVoid())
        return {};
    return member.toString();
}

// Order: horn slow and fast, drum slow and fast, horn acceleration and deceleration, then the
// drum's. Nothing is clamped here, so the lists must lie within the table's ranges.
void setSpeeds(LesliePreset& preset, const std::array<double, 8>& speeds)
{
    for (size_t i = 0; i < speeds.size(); ++i)
        preset.setValue(LeslieParameters::hornRpmSlow + static_cast<int>(i), speeds[i]);
}

} // namespace

LesliePreset::LesliePreset() { setDefaultValues(); }

// Delegating first fills in the defaults, so a group absent from the file keeps the table's
// initial values.
LesliePreset::LesliePreset(const juce::File& file) : LesliePreset()
{
    const auto failure = explainLoad(file);
    if (failure.isNotEmpty())
        throw std::runtime_error(("Failed to load preset from file: " + file.getFullPathName() + " (" + failure + ")")
                                     .toStdString());
}

// Returns the reason for a failure, or an empty string on success. Each failure leaves before a
// field is written, so the preset stays as it was.
juce::String LesliePreset::explainLoad(const juce::File& file)
{
    const auto read = FileStore::read(file, fileCap);
    if (!read.ok())
        return FileStore::describe(read.status);
    // Tested before the text is used, because a JUCE string ends at its first zero.
    if (read.holdsZeroByte())
        return "it holds a zero byte";
    const auto text = read.text();
    if (text.isEmpty())
        return "empty";
    return fromJson(text) ? juce::String() : "not a preset";
}

bool LesliePreset::loadFromFile(const juce::File& file) { return explainLoad(file).isEmpty(); }

void LesliePreset::setValue(int index, double value)
{
    values[static_cast<size_t>(index)] = LeslieParameters::toStoredPrecision(index, value);
}

juce::Result LesliePreset::saveToFile(const juce::File& file) const
{
    const auto text = toJson();
    if (text.isEmpty())
        return juce::Result::fail(file.getFullPathName() + ": nothing to write");
    return FileStore::writeText(file, text);
}

juce::String LesliePreset::toJson() const
{
    auto* root = new juce::DynamicObject();
    // The var takes a counted reference at once and frees the object at the end; the raw pointer
    // is valid only while it lives.
    juce::var rootVar(root);
    root->setProperty("version", version);
    root->setProperty("name", name);
    root->setProperty("description", description);
    for (const auto& group : LeslieParameters::groups) {
        auto* object = new juce::DynamicObject();
        // Attached to the root before it is filled, so the root owns it from here on.
        root->setProperty(group.key, juce::var(object));
        for (int i = group.first; i < group.first + group.count; ++i) {
            const auto& p = parameters[static_cast<size_t>(i)];
            // Integer parameters are written as JSON integers.
            object->setProperty(p.key, p.isInteger ? juce::var(static_cast<int>(getValue(i))) : juce::var(getValue(i)));
        }
    }
    // One line, with up to 15 decimal places: the float nearest 0.161 reads back as the same
    // float.
    return juce::JSON::toString(rootVar, true, 15);
}

// Text that is not a JSON object changes nothing. Otherwise the three text fields are replaced,
// becoming empty when missing. A missing group keeps its present values, but a member missing from
// a present group reads as 0 and is then clamped, so hornRpmSlow ends at 5.
bool LesliePreset::fromJson(const juce::String& text)
{
    const auto root = FileStore::parseJsonObject(text);
    if (root.isVoid())
        return false;
    version = textOf(root["version"]);
    name = textOf(root["name"]);
    description = textOf(root["description"]);
    for (const auto& group : LeslieParameters::groups) {
        const auto object = root[group.key];
        if (object.getDynamicObject() == nullptr)
            continue;
        for (int i = group.first; i < group.first + group.count; ++i) {
            // Read in double, so 4294967297 or 1e10 clamps instead of wrapping.
            const auto member = object[parameters[static_cast<size_t>(i)].key];
            const double value = member.isVoid() ? 0.0 : static_cast<double>(member);
            // A non-finite number ("nan", 1e999) counts as absent: the field keeps its value.
            if (std::isfinite(value))
                setValue(i, value);
        }
    }
    // setValue does not check ranges, so this must follow the loop: a comb delay of 1e10 is first
    // stored as 2147483647 and becomes 200 here.
    clampToValidRanges();
    return true;
}

void LesliePreset::clampToValidRanges()
{
    // Clamped, then at the field's precision: every bound survives the
    // rounding to float (0.1 and 0.05 round up), so the value stays inside.
    for (int i = 0; i < numParameters; ++i)
        setValue(i, LeslieParameters::clampToRange(i, getValue(i)));
}

// Holds after clampToValidRanges, but a later setValue can break it, since that stores
// out-of-range numbers.
bool LesliePreset::validate() const
{
    for (int i = 0; i < numParameters; ++i)
        if (!LeslieParameters::isInRange(i, getValue(i)))
            return false;
    return true;
}

// Leaves the version untouched.
void LesliePreset::setDefaultValues()
{
    name = "Default";
    description = "Classic Leslie 122 default values";
    for (int i = 0; i < numParameters; ++i)
        setValue(i, parameters[static_cast<size_t>(i)].initial);
}

// Changes only the texts; the values are those the constructor took from the table.
LesliePreset LesliePreset::createClassicLeslie122()
{
    LesliePreset preset;
    preset.name = "Classic Leslie 122";
    preset.description = "Authentic Leslie 122 speaker simulation with default Rotawell values";
    return preset;
}

LesliePreset LesliePreset::createFastRotation()
{
    LesliePreset preset;
    preset.name = "Fast Rotation";
    preset.description = "Increased rotation speeds for dramatic Leslie effect";
    // Speeds are about 1.5 times the table's, 635 against 423.36, and the four ramp values are
    // smaller than its own.
    setSpeeds(preset, { 60, 635, 54, 536, 0.1, 0.15, 2.0, 1.0 });
    return preset;
}

LesliePreset LesliePreset::createSlowGentle()
{
    LesliePreset preset;
    preset.name = "Slow Gentle";
    preset.description = "Reduced rotation speeds for subtle Leslie effect";
    // Speeds are about half the table's, 212 against 423.36, and the four ramp values are larger.
    setSpeeds(preset, { 20, 212, 18, 179, 0.5, 0.8, 8.0, 5.0 });
    return preset;
}
