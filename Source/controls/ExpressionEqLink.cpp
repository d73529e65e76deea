/*
 * Interpolates a linked band's setting from the expression and rescales it for the knob.
 */
#include "ExpressionEqLink.h"

#include <juce_core/juce_core.h>

namespace {

std::optional<double> bandPosition(bool linked, float low, float high, float expression)
{
    if (!linked)
        return std::nullopt;
    // Low 5, high 10 and expression 0.5 give 7.5, hence 95.25; low above high reverses the travel.
    return juce::jlimit(0.0f, 10.0f, low + (high - low) * expression) / 10.0 * 127.0;
}

} // namespace

std::optional<double> ExpressionEqLink::highPosition(float expression) const
{
    return bandPosition(highLinked, highMin, highMax, expression);
}

std::optional<double> ExpressionEqLink::midPosition(float expression) const
{
    return bandPosition(midLinked, midMin, midMax, expression);
}
