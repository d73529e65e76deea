// Numbers read from the per-user MIDI files. A value that is not a finite
// number counts as absent; integers are read in 64 bits and clamped into the
// caller's range before they are narrowed, so no file reaches undefined
// behaviour (JUCE's own conversions overflow on long digit strings and on
// doubles beyond the int range).
#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace CheckedNumbers {

// The leading integer of a text, read as JUCE reads one (blanks, a sign, the
// digits up to the first other character), saturated at the 64-bit limits;
// nothing when no digit leads.
std::optional<juce::int64> parseInteger(const juce::String& text);

// The integer a JSON value holds: integers as they are, finite doubles cut
// toward zero, booleans as 0 or 1, text as parseInteger reads it; nothing for
// non-finite numbers, empty values, objects and arrays.
std::optional<juce::int64> toInteger(const juce::var& value);

// Whether parseInteger had to saturate: the digits were beyond the 64-bit
// range (or exactly at its limit), so the value says nothing but "huge".
inline bool isSaturated(juce::int64 value)
{
    return value == std::numeric_limits<juce::int64>::max() || value == std::numeric_limits<juce::int64>::min();
}

inline int clampToInt(juce::int64 value, int lowest, int highest)
{
    return static_cast<int>(juce::jlimit<juce::int64>(lowest, highest, value));
}

} // namespace CheckedNumbers
