#include "common/CheckedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using CheckedNumbers::Huge;

constexpr int fallback = 42, lowest = -5, highest = 100;

// Typed text reads as a present attribute does with huge digits clamped.
TEST(CheckedNumbers, IntegerAttributeAndTypedText)
{
    struct Case {
        const char* text;  // nullptr: the attribute is absent
        int clamped;       // Huge::clamp
        int hugeFallback;  // Huge::fallback
    };
    const Case cases[] = {
        { nullptr, fallback, fallback },
        { "7", 7, 7 },
        { " +12 bars", 12, 12 },
        { "-3", -3, -3 },
        { "abc", 0, 0 },
        { "", 0, 0 },
        { "-6", lowest, lowest },
        { "101", highest, highest },
        { "4294967297", highest, highest },
        { "-4294967297", lowest, lowest },
        { "1000000000000000000", highest, highest },
        { "9223372036854775807", highest, fallback },
        { "99999999999999999999", highest, fallback },
        { "-99999999999999999999", lowest, fallback },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "absent" : c.text);
        juce::XmlElement element("E");
        if (c.text != nullptr)
            element.setAttribute("n", c.text);
        EXPECT_EQ(CheckedNumbers::readIntAttribute(element, "n", fallback, lowest, highest, Huge::clamp), c.clamped);
        EXPECT_EQ(CheckedNumbers::readIntAttribute(element, "n", fallback, lowest, highest, Huge::fallback),
                  c.hugeFallback);
        if (c.text != nullptr) {
            EXPECT_EQ(CheckedNumbers::readIntText(c.text, lowest, highest), c.clamped);
        }
    }
}

TEST(CheckedNumbers, IntegerAndRealFromJsonValue)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double realFallback = 0.25;
    juce::var array;
    array.append(3);
    struct Case {
        const char* name;
        juce::var value;
        int integer;  // readIntVar into [lowest, highest]
        double real;  // readDoubleVar into [-1, 1]
    };
    const Case cases[] = {
        { "absent", juce::var(), fallback, realFallback },
        { "integer", 7, 7, 1.0 },
        { "negative", -3, -3, -1.0 },
        { "int64 beyond int", juce::var(juce::int64 { 5000000000 }), highest, 1.0 },
        { "int64 below int", juce::var(juce::int64 { -5000000000 }), lowest, -1.0 },
        { "fraction", 2.9, 2, 1.0 },
        { "negative fraction", -0.5, 0, -0.5 },
        { "huge double", 1e300, highest, 1.0 },
        { "infinity", inf, fallback, realFallback },
        { "minus infinity", -inf, fallback, realFallback },
        { "not a number", std::nan(""), fallback, realFallback },
        { "boolean", true, 1, 1.0 },
        { "leading number in text", "0.75 of it", 0, 0.75 },
        { "text without a number", "abc", fallback, 0.0 },
        { "infinity in text", "inf", fallback, realFallback },
        { "20 digits in text", "99999999999999999999", highest, 1.0 },
        { "array", array, fallback, 0.0 },
        { "object", juce::var(new juce::DynamicObject()), fallback, 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckedNumbers::readIntVar(c.value, fallback, lowest, highest), c.integer);
        EXPECT_EQ(CheckedNumbers::readDoubleVar(c.value, realFallback, -1.0, 1.0), c.real);
    }
}

} // namespace
