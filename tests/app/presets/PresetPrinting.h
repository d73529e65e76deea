// Readable failure messages: a registration prints as its JSON line.
#pragma once

#include "presets/PresetData.h"

#include <ostream>

inline void PrintTo(const PresetData& preset, std::ostream* os)
{
    *os << juce::JSON::toString(preset.toJSON(), true, 15);
}
