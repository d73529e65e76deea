// The organ's divisions, numbered as the engine facade and the remote wire
// number them.
#pragma once

#include "ManualDrawbars.h"

#include <juce_core/juce_core.h>

enum class ManualType { Upper = 0, Lower = 1, Pedal = 2 };

// The name used in file and component names; "Unknown" for any other value.
inline juce::String getManualName(ManualType manual)
{
    switch (manual) {
    case ManualType::Upper: return "Upper";
    case ManualType::Lower: return "Lower";
    case ManualType::Pedal: return "Pedal";
    }
    return "Unknown";
}

// Nine drawbars on a manual, three on the pedal.
constexpr int getNumDrawbars(ManualType manual) { return manual == ManualType::Pedal ? 3 : manualDrawbars; }
