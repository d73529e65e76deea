// Numbers and flags read from files, the wire and dialogs. A value that is
// not a finite number counts as absent; integers are read in 64 bits and
// clamped into the caller's range before they are narrowed, so no file
// reaches undefined behaviour (JUCE's own conversions overflow on long digit
// strings and on doubles beyond the int range).
//
// One rule for a number in a text: blanks, at most one sign, "+" or "-",
// then the digits. A text with no digit there holds no number: the parse
// functions give nothing, and each reader below says what it gives instead:
// its fallback, or 0 for typed text and integer attributes (readIntText,
// readIntAttribute), as those files have always been read.
#pragma once

#include <juce_core/juce_core.h>

#include <limits>
#include <optional>

namespace CheckedNumbers {

// The leading integer of a text, read as JUCE reads one (blanks, a sign, the
// digits up to the first other character), saturated at the 64-bit limits;
// nothing when no digit leads.
std::optional<juce::int64> parseInteger(const juce::String& text);

// The leading real number of a text (blanks, a sign, digits with at most one
// point, an exponent), read in the "C" locale as JUCE reads one, but with no
// overflow on an exponent of ten digits or more: a number beyond a double's
// range reads as infinity, which callers take as absent. "inf" and "nan"
// read as JUCE reads them; nothing when no digit leads otherwise.
std::optional<double> parseDouble(const juce::String& text);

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

// What digits beyond the 64-bit range read as: the nearer bound, or the
// fallback where "huge" is better ignored than taken as the field's limit.
enum class Huge { clamp, fallback };

// Typed text: its leading integer, 0 when none leads, held to [lowest, highest].
int readIntText(const juce::String& text, int lowest, int highest);

// An integer attribute: the fallback when absent; present, it reads as typed
// text does (so text that is not a number gives 0, held to the range).
int readIntAttribute(const juce::XmlElement& element, juce::StringRef name, int fallback, int lowest, int highest,
                     Huge huge = Huge::clamp);

// An integer from a JSON value: the fallback for whatever toInteger cannot
// read (absent, not finite, text with no leading digit, objects), otherwise
// held to [lowest, highest].
int readIntVar(const juce::var& value, int fallback, int lowest, int highest);

// A real number from a JSON value: the fallback when absent or not finite;
// otherwise the number JUCE reads from it (text by its leading number, 0 when
// none leads; objects as 0), held to [lowest, highest].
double readDoubleVar(const juce::var& value, double fallback, double lowest, double highest);

// A text's leading integer held to [lowest, highest]; the fallback when it
// holds no number ("2\n" gives 2).
juce::int64 readInteger(const juce::String& text, juce::int64 lowest, juce::int64 highest, juce::int64 fallback);
// A text's leading real number held to [lowest, highest]; the fallback when
// it holds none or it is not finite.
double readReal(const juce::String& text, double lowest, double highest, double fallback);
// Flags are written as 1 and 0; read, a text is true when it starts (after
// blanks) with 1, t or y in either case.
bool readFlag(const juce::String& text);

// The same for attributes; the fallback also when the attribute is missing.
juce::int64 readInt64Attribute(const juce::XmlElement& element, juce::StringRef name, juce::int64 lowest,
                               juce::int64 highest, juce::int64 fallback);
double readRealAttribute(const juce::XmlElement& element, juce::StringRef name, double lowest, double highest,
                         double fallback);
bool readFlagAttribute(const juce::XmlElement& element, juce::StringRef name, bool fallback);

} // namespace CheckedNumbers
