/*
 * Follows the engine's stream through looks started by its end-of-stream descriptor, by a note-on
 * or by a stall. Each look compares the lost flag before and after check and calls onChanged only
 * on a difference. Delayed looks form a chain that ends once no key is down and the stream is not
 * stalled.
 */
#include "StreamWatch.h"

#include <juce_events/juce_events.h>

StreamWatch::StreamWatch(CorvantheAudioEngine& e, Scheduler& s, std::vector<juce::MidiKeyboardState*> watched, Clock c)
    : engine(e), scheduler(s), states(std::move(watched)), clock(std::move(c))
{
    if (!clock)
        clock = [] { return juce::Time::getMillisecondCounterHiRes(); };
    for (auto* state : states)
        state->addListener(this);
    // A negative descriptor means there is none to register. The weak reference covers a callback
    // that arrives after destruction.
    if (const int wake = engine.getStreamEndWake(); wake >= 0)
        juce::LinuxEventLoop::registerFdCallback(wake, [weak = juce::WeakReference<StreamWatch>(this)](int) {
            if (auto* self = weak.get()) {
                self->engine.takeStreamEndWake();
                self->look();
            }
        });
}

StreamWatch::~StreamWatch()
{
    if (const int wake = engine.getStreamEndWake(); wake >= 0)
        juce::LinuxEventLoop::unregisterFdCallback(wake);
    for (auto* state : states)
        state->removeListener(this);
}

bool StreamWatch::check()
{
    const auto state = engine.checkStream(clock());
    lost = state == CorvantheAudioEngine::StreamState::stalled || state == CorvantheAudioEngine::StreamState::ended;
    if (state == CorvantheAudioEngine::StreamState::stalled)
        lookLater();  // it may come back
    return lost;
}

void StreamWatch::look()
{
    const bool wasLost = lost;
    check();
    // A stalled stream has already queued its next look in check; an ended one is not polled.
    if (!lost && anyKeyDown())
        lookLater();
    if (lost != wasLost && onChanged)
        onChanged();
}

void StreamWatch::lookLater()
{
    // One queued look serves any number of notes.
    if (lookPending)
        return;
    lookPending = true;
    scheduler.callAfterDelay(checkMs, [weak = juce::WeakReference<StreamWatch>(this)] {
        if (auto* self = weak.get()) {
            // Cleared before looking, so that look can queue the next one.
            self->lookPending = false;
            self->look();
        }
    });
}

// The key views' states are played on the message thread; any other caller
// is left to the next look.
void StreamWatch::handleNoteOn(juce::MidiKeyboardState*, int, int, float)
{
    if (juce::MessageManager::existsAndIsCurrentThread() && !lost)
        lookLater();
}

bool StreamWatch::anyKeyDown() const
{
    for (const auto* state : states)
        for (int note = 0; note < 128; ++note)
            if (state->isNoteOnForChannels(0xffff, note))
                return true;
    return false;
}
