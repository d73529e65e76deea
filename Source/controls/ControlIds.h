// The identifiers that name the console's learnable controls: the drawbars
// ("upperDrawbar" and the 0-based index, likewise "lowerDrawbar" and
// "pedalDrawbar") and one word for each other control.
#pragma once

#include "ManualType.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace ControlIds {

struct Drawbar {
    ManualType manual;
    int index;  // as the identifier's trailing digits give it; not range-checked
};

// "upperDrawbar", "lowerDrawbar" or "pedalDrawbar".
juce::String drawbarPrefix(ManualType manual);
juce::String drawbarId(ManualType manual, int index);
// The drawbar an identifier names, tested for the prefixes in the order upper,
// lower, pedal; an identifier without trailing digits has index 0. Nothing for
// identifiers of other controls.
std::optional<Drawbar> parseDrawbar(const juce::String& elementId);
// The trailing digits of an identifier as a number, 0 when it has none; large
// digit strings saturate rather than overflow.
int trailingNumber(const juce::String& elementId);

// The footage of drawbar index 0..8 ("16'" to "1'"); empty beyond.
juce::String drawbarFootage(int index);

} // namespace ControlIds
