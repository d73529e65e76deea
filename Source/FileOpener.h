// Opens a file with the desktop's default program (xdg-open), passing its
// path as one argument to the program itself: no shell ever sees the name.
// Tests replace the opener to see what would be opened.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace FileOpener {

using Opener = std::function<bool(const juce::File&)>;

// True when the opener was started.
bool open(const juce::File& file);
// An empty opener restores the real one.
void setOpener(Opener opener);

} // namespace FileOpener
