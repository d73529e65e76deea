// The expression pedal's link to the equaliser's treble and middle bands: a
// linked band follows a received expression from its setting with the pedal
// up (min) to its setting with the pedal down (max), on the bands' 0..10
// scale. The console keeps it in memory only.
#pragma once

#include <optional>

struct ExpressionEqLink {
    bool highLinked = false, midLinked = false;
    float highMin = 5.0f, highMax = 5.0f, midMin = 5.0f, midMax = 5.0f;

    // Where a linked band's knob goes (0..127) for an expression of 0..1: the
    // learned value itself, not the curved gain, and a setting beyond the band
    // is held at its end. Nothing for a band not linked.
    std::optional<double> highPosition(float expression) const;
    std::optional<double> midPosition(float expression) const;
};
