// Where the expression pedal's link puts the treble and middle knobs.
#include "controls/ExpressionEqLink.h"

#include <gtest/gtest.h>

namespace {

// An empty high or mid means the link leaves that knob alone. As a plain aggregate, each case
// fills link with braces, in the field order that ExpressionEqLink declares.
struct LinkCase {
    const char* name;
    ExpressionEqLink link;
    float expression;
    std::optional<double> high, mid;  // knob positions 0..127
};

TEST(ExpressionEqLink, ALinkedBandFollowsThePedalBetweenItsSettings)
{
    // The two numbers of a band run from pedal up to pedal down, with 10 standing for knob
    // position 127: from 8 to 2 at 0.25 gives 6.5, so 82.55. The limit comes after the blend: from
    // -4 to 20 at 0.1 gives -1.6, so 0, where limiting the settings first would give 12.7.
    const LinkCase cases[] = {
        { "nothing linked", {}, 0.7f, std::nullopt, std::nullopt },
        { "pedal up: each band at its min", { true, true, 2.0f, 8.0f, 0.0f, 10.0f }, 0.0f, 25.4, 0.0 },
        { "pedal down: each band at its max", { true, true, 2.0f, 8.0f, 0.0f, 10.0f }, 1.0f, 101.6, 127.0 },
        { "halfway", { true, true, 2.0f, 8.0f, 0.0f, 10.0f }, 0.5f, 63.5, 63.5 },
        { "a max below the min lowers the band", { true, false, 8.0f, 2.0f, 0.0f, 10.0f }, 0.25f, 82.55, std::nullopt },
        { "settings beyond the band end at it", { false, true, 5.0f, 5.0f, -4.0f, 20.0f }, 0.1f, std::nullopt, 0.0 },
        { "settings beyond the band, pedal down", { true, true, 8.0f, 20.0f, -4.0f, 20.0f }, 1.0f, 127.0, 127.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<std::optional<double>, std::optional<double>> bands[] = {
            { c.link.highPosition(c.expression), c.high },
            { c.link.midPosition(c.expression), c.mid },
        };
        for (const auto& [position, expected] : bands) {
            // Stops the test on a mismatch, so neither optional is dereferenced empty below.
            ASSERT_EQ(position.has_value(), expected.has_value());
            if (expected) {
                EXPECT_NEAR(*position, *expected, 1e-4);
            }
        }
    }
}

} // namespace
