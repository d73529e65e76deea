// What a window's size hints tell a window manager, as the X server holds
// them once JUCE's requests so far have reached it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

struct ToldLimits {
    juce::Point<int> minimum, maximum;
};

// Empty when the hints name no smallest and largest size.
std::optional<ToldLimits> toldLimits(juce::Component& window);
