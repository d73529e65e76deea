// Drives JUCE's message queue from a test (the build has no modal loops, so
// there is no runDispatchLoopUntil).
#pragma once

// Delivers every message already posted, and those they post, until the
// queue is empty or maxMessages were delivered. Returns the number delivered.
int pumpMessages(int maxMessages = 10000);
