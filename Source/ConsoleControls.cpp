/*
 * Shapes the expression pedal's travel into a gain by a power curve.
 */
#include "ConsoleControls.h"

#include <cmath>

namespace ConsoleControls {

float expressionGain(float raw, float k)
{
    // Written as a negation so that NaN also gives 0.
    if (!(raw > 0.0f))
        return 0.0f;
    if (raw >= 1.0f)
        return 1.0f;
    return juce::jlimit(0.0f, 1.0f, std::pow(raw, std::exp(-k)));
}

// Knob 0 gives -1.5, 63.5 gives 0, 127 gives 1.5.
float expressionCurveK(double curveKnob)
{
    return (static_cast<float>(curveKnob) - 63.5f) / 63.5f * 1.5f;
}

} // namespace ConsoleControls
