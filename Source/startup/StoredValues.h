// Numbers and flags read back from the start-up files. A file may hold
// anything: every value is range-checked before it is converted, and a value
// that is missing, not a number or not finite counts as absent.
#pragma once

#include <juce_core/juce_core.h>

namespace StoredValues {

// The leading whole number of a text ("2\n" gives 2), read as 64-bit and
// clamped to the range; the fallback when the text starts with no number.
juce::int64 leadingInteger(const juce::String& text, juce::int64 minimum, juce::int64 maximum,
                           juce::int64 fallback);

// A finite number clamped to the range; the fallback when absent or not finite.
double finiteNumber(const juce::String& text, double minimum, double maximum, double fallback);

// Flags are written as 1 and 0; read, a text is true when it starts (after
// blanks) with 1, t or y in either case.
bool flag(const juce::String& text);

// The same, for an attribute that may be missing (the fallback applies).
juce::int64 integerAttribute(const juce::XmlElement& element, const char* name, juce::int64 minimum,
                             juce::int64 maximum, juce::int64 fallback);
double numberAttribute(const juce::XmlElement& element, const char* name, double minimum, double maximum,
                       double fallback);
bool flagAttribute(const juce::XmlElement& element, const char* name, bool fallback);

} // namespace StoredValues
