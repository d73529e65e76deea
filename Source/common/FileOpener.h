// Opens a file with the desktop's default program (xdg-open), passing its
// path as one argument to the program itself: no shell ever sees the name.
// Tests replace the opener to see what would be opened.
#pragma once

#include "Scheduler.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace FileOpener {

// Why the file could not be opened, as a sentence for the user.
using Failure = std::function<void(const juce::String& reason)>;
using Opener = std::function<void(const juce::File&, Failure)>;

// Message thread. A missing or unstartable opener is reported before the
// call returns; an opener that ends with an error, when it ends (watched on
// the scheduler). Nothing is reported when it succeeds.
void open(const juce::File& file, Failure onFailure, Scheduler& scheduler = Scheduler::system());
// An empty opener restores the real one.
void setOpener(Opener opener);

} // namespace FileOpener
