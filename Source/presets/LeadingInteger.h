// The leading whole number of a text, as people type it into a file or a
// dialog: blanks, an optional minus and digits; 0 when there is none. Unlike
// String::getIntValue it saturates instead of wrapping, so 4294967306 stays
// far out of range rather than becoming 10.
#pragma once

#include <juce_core/juce_core.h>

#include <limits>

inline juce::int64 parseLeadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool isNegative = *p == '-';
    if (isNegative)
        ++p;
    constexpr auto most = std::numeric_limits<juce::int64>::max();
    juce::int64 magnitude = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p) {
        const int digit = static_cast<int>(c - '0');
        magnitude = magnitude > (most - digit) / 10 ? most : magnitude * 10 + digit;
    }
    return isNegative ? -magnitude : magnitude;
}

inline int parseLeadingInteger(const juce::String& text, int lowest, int highest)
{
    return static_cast<int>(juce::jlimit<juce::int64>(lowest, highest, parseLeadingInteger(text)));
}
