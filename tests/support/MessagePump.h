// Drives JUCE's message queue from a test (the build has no modal loops, so
// there is no runDispatchLoopUntil).
#pragma once

#include <functional>

// Delivers every message already posted, and those they post, until the
// queue is empty or maxMessages were delivered. Returns the number delivered.
int pumpMessages(int maxMessages = 10000);

// Turns the message loop until the condition holds, for an answer that comes
// from outside the process (the X server's focus, say), at most the test
// support's wait limit: true when it held. eachTurn runs after every turn
// (a manual clock moved on, so the organ's own timed tries go on too).
bool pumpMessagesUntil(const std::function<bool()>& condition, const std::function<void()>& eachTurn = {});
