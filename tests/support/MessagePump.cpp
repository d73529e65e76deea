/*
 * Turns JUCE's queue by hand, either until it is empty or as the repeated step of a bounded wait.
 */
#include "MessagePump.h"

#include "WaitLimit.h"

#include <juce_events/juce_events.h>

namespace juce {
// JUCE's own dispatch step on Linux; runDispatchLoop is built on it.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

int pumpMessages(int maxMessages)
{
    int delivered = 0;
    // True returns at once on an empty queue; the cap ends messages that keep posting others.
    while (delivered < maxMessages && juce::dispatchNextMessageOnSystemQueue(true))
        ++delivered;
    return delivered;
}

bool pumpMessagesUntil(const std::function<bool()>& condition, const std::function<void()>& eachTurn)
{
    return waitUntil(condition, [&] {
        pumpMessages();
        if (eachTurn)
            eachTurn();
    });
}
