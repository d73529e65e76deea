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
    if (!juce::CharacterFunctions::isDigit(*p))
        return std::nullopt;
    // Accumulated negatively, so the most negative value fits too.
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit(*p); ++p) {
        const int digit = static_cast<int>(*p - '0');
        value = value < (lowest + digit) / 10 ? lowest : value * 10 - digit;
    }
    if (negative)
        return value;
    return value == lowest ? std::numeric_limits<juce::int64>::max() : -value;
}

std::optional<juce::int64> toInteger(const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<juce::int64>(value);
    if (value.isDouble()) {
        const double d = value;
        if (!std::isfinite(d))
            return std::nullopt;
        // 2^63 is exact as a double; anything at or beyond it saturates.
        constexpr double limit = 9223372036854775808.0;
        if (d >= limit)
            return std::numeric_limits<juce::int64>::max();
        if (d <= -limit)
            return std::numeric_limits<juce::int64>::min();
        return static_cast<juce::int64>(d);
    }
    if (value.isString())
        return parseInteger(value.toString());
    return std::nullopt;
}

int readIntText(const juce::String& text, int lowest, int highest)
{
    return clampToInt(parseInteger(text).value_or(0), lowest, highest);
}

int readIntAttribute(const juce::XmlElement& element, juce::StringRef name, int fallback, int lowest, int highest,
                     Huge huge)
{
    if (!element.hasAttribute(name))
        return fallback;
    const auto value = parseInteger(element.getStringAttribute(name)).value_or(0);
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
    if (value.isVoid() || value.isUndefined())
        return fallback;
    const double number = value;
    return std::isfinite(number) ? juce::jlimit(lowest, highest, number) : fallback;
}

} // namespace CheckedNumbers
