/*
 * Two scanners, parseInteger and parseDouble, turn text into an optional number, and the text and
 * attribute readers add a range and a fallback to what they return. toInteger does this for JSON
 * values, passing those that hold text to parseInteger. Ranges are applied only after parsing,
 * while the value is still 64-bit or a double, so narrowing to int comes last. The functions share
 * no state and need no order of calls, but juce::jlimit expects lowest not to exceed highest.
 */
#include "CheckedNumbers.h"

#include <cmath>
#include <limits>

namespace CheckedNumbers {

std::optional<juce::int64> parseInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+') {
        negative = *p == '-';
        ++p;
    }
    // Checked straight after the one sign, so "- 5" and "+-5" hold no number.
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;
    // Accumulated negatively, so the most negative value fits too.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit(*p); ++p) {
        const int digit = static_cast<int>(*p - '0');
        // The test runs before the multiplication, which would otherwise overflow. With value at
        // -922337203685477580, a digit 8 still fits and gives exactly lowest, while a 9 saturates;
        // once at lowest, further digits leave it there.
        value = value < (lowest + digit) / 10 ? lowest : value * 10 - digit;
    }
    if (negative)
        return value;
    // Negating lowest would overflow, so "9223372036854775808" gives the largest value instead.
    return value == lowest ? std::numeric_limits<juce::int64>::max() : -value;
}

std::optional<double> parseDouble(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    juce::String number;
    if (*p == '-' || *p == '+')
        number << p.getAndAdvance();
    bool hasDigit = false, hasPoint = false;
    for (;; ++p) {
        if (juce::CharacterFunctions::isDigit(*p))
            hasDigit = true;
        else if (*p == '.' && !hasPoint)
            hasPoint = true;
        else
            break;
        // Only accepted characters are copied, so JUCE's reader never sees the rest: "1.2.3"
        // leaves "1.2".
        number << *p;
    }
    if (!hasDigit) {
        // The words JUCE reads, kept so a text reads as it always has.
        const auto word = juce::String(p).substring(0, 3).toLowerCase();
        if (number.length() > 1 || (word != "inf" && word != "nan"))
            return std::nullopt;
        const double value = word == "nan" ? std::numeric_limits<double>::quiet_NaN()
                                           : std::numeric_limits<double>::infinity();
        return number == "-" ? -value : value;
    }
    if (*p == 'e' || *p == 'E') {
        // A separate pointer looks past the e. When no digits follow, as in "3em", nothing is
        // appended and the number reads as 3.
        auto exponent = p + 1;
        const bool negative = *exponent == '-';
        if (*exponent == '-' || *exponent == '+')
            ++exponent;
        // Leading zeros must not count towards the length test below: "1e0000005" keeps just "5".
        // The last zero stays, so "1e0" still has an exponent.
        while (*exponent == '0' && juce::CharacterFunctions::isDigit(exponent[1]))
            ++exponent;
        juce::String digits;
        for (; juce::CharacterFunctions::isDigit(*exponent); ++exponent)
            digits << *exponent;
        // Far past any double's range either way: the reader is given an
        // exponent it can count, which still reads as infinity or zero.
        if (digits.length() > 5)
            digits = "99999";
        if (digits.isNotEmpty())
            number << 'e' << (negative ? "-" : "") << digits;
    }
    // readDoubleValue takes the pointer by reference and advances it, so it needs a named
    // variable.
    auto start = number.getCharPointer();
    return juce::CharacterFunctions::readDoubleValue(start);
}

std::optional<juce::int64> toInteger(const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<juce::int64>(value);
    if (value.isDouble()) {
        const double d = value;
        // NaN would fail both comparisons below and reach the cast, which is undefined for it.
        if (!std::isfinite(d))
            return std::nullopt;
        // 2^63 is exact as a double; anything at or beyond it saturates.
        constexpr double limit = 9223372036854775808.0;
        if (d >= limit)
            return std::numeric_limits<juce::int64>::max();
        if (d <= -limit)
            return std::numeric_limits<juce::int64>::min();
        // In range by now, so the cast is defined: 2.9 gives 2 and -2.9 gives -2.
        return static_cast<juce::int64>(d);
    }
    if (value.isString())
        return parseInteger(value.toString());
    return std::nullopt;
}

int readIntText(const juce::String& text, int lowest, int highest)
{
    // Clamped before narrowing, so 4294967297 becomes highest rather than wrapping to 1. Text
    // without a number becomes 0 first, which a range of 1 to 16 turns into 1.
    return clampToInt(parseInteger(text).value_or(0), lowest, highest);
}

int readIntAttribute(const juce::XmlElement& element, juce::StringRef name, int fallback, int lowest, int highest,
                     Huge huge)
{
    if (!element.hasAttribute(name))
        return fallback;
    const auto value = parseInteger(element.getStringAttribute(name)).value_or(0);
    // Asked before clamping, after which a saturated value looks like any other bound. For a range
    // of 0 to 100, twenty nines give the fallback here, but 5000 still gives 100.
    if (huge == Huge::fallback && isSaturated(value))
        return fallback;
    return clampToInt(value, lowest, highest);
}

int readIntVar(const juce::var& value, int fallback, int lowest, int highest)
{
    const auto number = toInteger(value);
    return number ? clampToInt(*number, lowest, highest) : fallback;
}

double readDoubleVar(const juce::var& value, double fallback, double lowest, double highest)
{
    // An empty var converts to 0.0, which is finite, so absence has to be caught before the
    // conversion.
    if (value.isVoid() || value.isUndefined())
        return fallback;
    const double number = value.isString() ? parseDouble(value.toString()).value_or(0.0) : static_cast<double>(value);
    // NaN would pass through juce::jlimit unchanged, as it compares false with both bounds.
    // Infinity takes the fallback too, so "1e999" does not become highest.
    return std::isfinite(number) ? juce::jlimit(lowest, highest, number) : fallback;
}

juce::int64 readInteger(const juce::String& text, juce::int64 lowest, juce::int64 highest, juce::int64 fallback)
{
    const auto number = parseInteger(text);
    return number ? juce::jlimit(lowest, highest, *number) : fallback;
}

double readReal(const juce::String& text, double lowest, double highest, double fallback)
{
    const auto number = parseDouble(text);
    return number && std::isfinite(*number) ? juce::jlimit(lowest, highest, *number) : fallback;
}

bool readFlag(const juce::String& text)
{
    // Indexing an empty string at 0 gives the terminator, so blank text reads as false. "Yes" and
    // "10" are true, "on" is false.
    const auto first = juce::CharacterFunctions::toLowerCase(text.trimStart()[0]);
    return first == '1' || first == 't' || first == 'y';
}

juce::int64 readInt64Attribute(const juce::XmlElement& element, juce::StringRef name, juce::int64 lowest,
                               juce::int64 highest, juce::int64 fallback)
{
    return element.hasAttribute(name) ? readInteger(element.getStringAttribute(name), lowest, highest, fallback)
                                      : fallback;
}

double readRealAttribute(const juce::XmlElement& element, juce::StringRef name, double lowest, double highest,
                         double fallback)
{
    return element.hasAttribute(name) ? readReal(element.getStringAttribute(name), lowest, highest, fallback)
                                      : fallback;
}

bool readFlagAttribute(const juce::XmlElement& element, juce::StringRef name, bool fallback)
{
    // The fallback covers only a missing attribute; one present but empty reads as false.
    return element.hasAttribute(name) ? readFlag(element.getStringAttribute(name)) : fallback;
}

} // namespace CheckedNumbers
