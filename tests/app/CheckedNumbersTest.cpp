/*
 * Checks by table how typed text, XML attributes and JSON values become numbers held to a range.
 * Each row gives one input and the result expected from one or more readers, so a single loop
 * shows where the readers agree and where they part. The rows turn on four outcomes: a number
 * within the range, a number brought to the nearer limit, a fallback, and the zero that some
 * readers give for text without digits. Most tests share one fallback and one pair of limits, and
 * SCOPED_TRACE names the failing row.
 */
#include "common/CheckedNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using CheckedNumbers::Huge;

// The fallback lies inside the range and differs from both limits and from zero, so a result of 42
// can only mean that the fallback was taken, not that a value was clamped.
constexpr int fallback = 42, lowest = -5, highest = 100;

// Typed text reads as a present attribute does with huge digits clamped.
TEST(CheckedNumbers, IntegerAttributeAndTypedText)
{
    struct Case {
        const char* text;  // nullptr: the attribute is absent
        int clamped;       // Huge::clamp
        int hugeFallback;  // Huge::fallback
    };
    // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1, which is in range, so it must be
    // compared with the limits before it is narrowed. The two modes part only on the last three
    // rows: ten to the 18th still clamps in both, while the largest 64-bit value already counts as
    // huge.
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
        // Typed text has no absent form, so the null row is left out here.
        if (c.text != nullptr) {
            EXPECT_EQ(CheckedNumbers::readIntText(c.text, lowest, highest), c.clamped);
        }
    }
}

TEST(CheckedNumbers, IntegerAndRealFromJsonValue)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Inside [-1, 1] but neither a limit nor zero, so it can't be mistaken for a clamped value or
    // for text without a number.
    constexpr double realFallback = 0.25;
    // Holds a 3 to show that an array isn't read through its first element.
    juce::var array;
    array.append(3);
    struct Case {
        const char* name;
        juce::var value;
        int integer;  // readIntVar into [lowest, highest]
        double real;  // readDoubleVar into [-1, 1]
    };
    // Finite values clamp, so 1e300 gives 100, while infinities and NaN take the fallback.
    // Fractions are cut toward zero: 2.9 gives 2 and -0.5 gives 0. In "5e3085555520" the integer
    // reader stops at the "e" and returns 5, while the real reader overflows to infinity and falls
    // back.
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
        { "exponent past the int range in text", "5e3085555520", 5, realFallback },
        { "negative exponent past the int range in text", "-7e-99999999999", lowest, 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckedNumbers::readIntVar(c.value, fallback, lowest, highest), c.integer);
        EXPECT_EQ(CheckedNumbers::readDoubleVar(c.value, realFallback, -1.0, 1.0), c.real);
    }
}

// A real number's text, read as JUCE reads one but without its overflow on
// long exponents.
TEST(CheckedNumbers, RealNumberText)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        std::optional<double> value;  // NaN stands for "not a number"
    };
    // The long exponents would mislead a 32-bit counter: 4294967295 wraps to -1, which would turn
    // "-1e4294967295" into -0.1 instead of minus infinity. Leading zeros add nothing to an
    // exponent, and an "e" without digits is ignored, so "3e" is 3.
    const Case cases[] = {
        { "0.25", 0.25 },
        { "  -1.5 dB", -1.5 },
        { "+.5", 0.5 },
        { "7.", 7.0 },
        { "25e-2", 0.25 },
        { "1E3", 1000.0 },
        { "3e", 3.0 },
        { "2e+0001", 20.0 },
        { "1e400", inf },
        { "5e3085555520", inf },
        { "-1e4294967295", -inf },
        { "1e-4294967295", 0.0 },
        { "1e0000000000000000000002", 100.0 },
        { "inf", inf },
        { "-Infinity", -inf },
        { "nan", std::numeric_limits<double>::quiet_NaN() },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "-", std::nullopt },
        { ".", std::nullopt },
        { "e5", std::nullopt },
        { "+-1", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto value = CheckedNumbers::parseDouble(c.text);
        // Fatal, because the lines below dereference both optionals.
        ASSERT_EQ(value.has_value(), c.value.has_value());
        // NaN is unequal even to itself, so EXPECT_EQ could not match it.
        if (c.value && std::isnan(*c.value)) {
            EXPECT_TRUE(std::isnan(*value));
        } else if (c.value) {
            EXPECT_EQ(*value, *c.value);
        }
    }
}

// The three readers of a leading integer that once disagreed: a "+" is a
// sign for all of them, and a text without digits holds no number, which
// each reader turns into what the files it reads have always given.
TEST(CheckedNumbers, OneRuleForASignAndForATextWithoutDigits)
{
    struct Case {
        const char* text;
        std::optional<juce::int64> parsed;
        int typed;            // readIntText and a present readIntAttribute: 0 for no number
        juce::int64 stored;   // readInteger, readInt64Attribute, readIntVar: the fallback for no number
    };
    const Case cases[] = {
        { "+5", 5, 5, 5 },
        { " +12 bars", 12, 12, 12 },
        { "-7x", -7, -5, -5 },
        { "2\n", 2, 2, 2 },
        { "abc", std::nullopt, 0, fallback },
        { "", std::nullopt, 0, fallback },
        { "   ", std::nullopt, 0, fallback },
        { "+", std::nullopt, 0, fallback },
        { "-", std::nullopt, 0, fallback },
        { "+-3", std::nullopt, 0, fallback },
        { "- 3", std::nullopt, 0, fallback },
    };
    for (const auto& c : cases) {
        // Prints control characters as escapes, so the row ending in a newline stays readable in a
        // failure message.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(CheckedNumbers::parseInteger(c.text), c.parsed);
        EXPECT_EQ(CheckedNumbers::readIntText(c.text, lowest, highest), c.typed);
        juce::XmlElement element("E");
        element.setAttribute("n", c.text);
        EXPECT_EQ(CheckedNumbers::readIntAttribute(element, "n", fallback, lowest, highest), c.typed);
        EXPECT_EQ(CheckedNumbers::readInteger(c.text, lowest, highest, fallback), c.stored);
        EXPECT_EQ(CheckedNumbers::readInt64Attribute(element, "n", lowest, highest, fallback), c.stored);
        EXPECT_EQ(CheckedNumbers::readIntVar(juce::var(c.text), fallback, lowest, highest), c.stored);
    }
    // An absent attribute gives the fallback in both readers; only a present one without digits
    // separates them, as "abc" above gives 0 in one and 42 in the other.
    juce::XmlElement empty("E");
    EXPECT_EQ(CheckedNumbers::readInt64Attribute(empty, "n", lowest, highest, fallback), fallback);
    EXPECT_EQ(CheckedNumbers::readIntAttribute(empty, "n", fallback, lowest, highest), fallback);
}

TEST(CheckedNumbers, RealsAndFlagsFromStoredText)
{
    // The limits belong to the range: 44100 is returned as it is, and 96000 comes down to 48000.
    EXPECT_EQ(CheckedNumbers::readReal(" 44100.0", 44100.0, 48000.0, 1.0), 44100.0);
    EXPECT_EQ(CheckedNumbers::readReal("+96000", 44100.0, 48000.0, 1.0), 48000.0);
    // Text that overflows to infinity counts as no number here, so "1e400" gives the fallback 7
    // and not the upper limit 10.
    for (const char* absent : { "", "abc", "-", "inf", "nan", "1e400", "5e3085555520" })
        EXPECT_EQ(CheckedNumbers::readReal(absent, 0.0, 10.0, 7.0), 7.0) << absent;
    // The accepted texts begin, after blanks, with 1, t or Y, whatever follows; "on" and "-1" are
    // refused below although they might look like a yes.
    for (const char* yes : { "1", " true", "Y", "t0" })
        EXPECT_TRUE(CheckedNumbers::readFlag(yes)) << yes;
    for (const char* no : { "0", "", "false", "on", "-1" })
        EXPECT_FALSE(CheckedNumbers::readFlag(no)) << no;
}

} // namespace
