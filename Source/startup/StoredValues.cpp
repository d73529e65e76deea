/*
 * Turns stored text into numbers and flags that the program can use without further range checks.
 * Two parsers and flag work on plain text; the attribute versions first ask whether the XML
 * element has the attribute, then hand its text to them. The fallback is returned as given,
 * without clamping, so callers must choose one that suits them.
 */
#include "StoredValues.h"

#include <cmath>
#include <limits>

namespace StoredValues {

juce::int64 leadingInteger(const juce::String& text, juce::int64 minimum, juce::int64 maximum,
                           juce::int64 fallback)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (!p.isDigit())
        return fallback;
    // Saturates instead of overflowing, so a huge count reads as the maximum.
    constexpr auto limit = std::numeric_limits<juce::int64>::max();
    juce::int64 magnitude = 0;
    for (; p.isDigit(); ++p) {
        const int digit = static_cast<int>(*p - '0');
        // The test comes before the multiplication, as signed overflow is undefined. After
        // 922337203685477580, digit 7 still fits and digit 8 gives the limit; further digits leave
        // it there.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    return juce::jlimit(minimum, maximum, negative ? -magnitude : magnitude);
}

double finiteNumber(const juce::String& text, double minimum, double maximum, double fallback)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;
    // A number starts with a digit, after an optional sign and point; the
    // parser alone would read "-" or "inf" as a value.
    auto first = p;
    if (*first == '-' || *first == '+')
        ++first;
    if (*first == '.')
        ++first;
    if (!first.isDigit())
        return fallback;
    const double value = juce::CharacterFunctions::readDoubleValue(p);
    // Must come before the clamp: infinity would turn into a bound, and NaN, which compares false
    // with both bounds, would pass through jlimit unchanged.
    if (!std::isfinite(value))
        return fallback;
    return juce::jlimit(minimum, maximum, value);
}

bool flag(const juce::String& text)
{
    // Index 0 of an empty text gives the null character, so blank text is false. "Yes" and "10"
    // are true, "on" is false.
    const auto first = juce::CharacterFunctions::toLowerCase(text.trimStart()[0]);
    return first == '1' || first == 't' || first == 'y';
}

juce::int64 integerAttribute(const juce::XmlElement& element, const char* name, juce::int64 minimum,
                             juce::int64 maximum, juce::int64 fallback)
{
    return element.hasAttribute(name) ? leadingInteger(element.getStringAttribute(name), minimum, maximum, fallback)
                                      : fallback;
}

double numberAttribute(const juce::XmlElement& element, const char* name, double minimum, double maximum,
                       double fallback)
{
    return element.hasAttribute(name) ? finiteNumber(element.getStringAttribute(name), minimum, maximum, fallback)
                                      : fallback;
}

bool flagAttribute(const juce::XmlElement& element, const char* name, bool fallback)
{
    // An attribute that is present but empty gives false; the fallback covers only a missing one.
    return element.hasAttribute(name) ? flag(element.getStringAttribute(name)) : fallback;
}

} // namespace StoredValues
