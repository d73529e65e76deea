// Tells the console when the sound stream stops delivering and when it
// delivers again. PortAudio's own end of the stream wakes the message loop
// at once; a stream that merely stops calling back is looked at every
// checkMs while a key is down on the keyboards watched, and while it stays
// stalled, to see it come back. At rest nothing wakes. Message thread only.
#pragma once

#include "common/Scheduler.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

class StreamWatch final : private juce::MidiKeyboardState::Listener {
public:
    // Monotonic milliseconds: how long no callback came is told on it. The
    // real clock by default, not the scheduler's: a test's clock that jumps
    // would make a stream that runs look stalled.
    using Clock = std::function<double()>;

    static constexpr int checkMs = 250;

    // The engine, the scheduler and the states must outlive this.
    StreamWatch(CorvantheAudioEngine& engine, Scheduler& scheduler, std::vector<juce::MidiKeyboardState*> states,
                Clock clock = {});
    ~StreamWatch() override;

    // The stream was lost or came back; not called by check().
    std::function<void()> onChanged;

    // Looks now; true while the stream is lost (stalled or ended).
    bool check();
    bool isLost() const { return lost; }

private:
    void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override;
    void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override {}
    // A look that tells onChanged, and the next one while it is worth it.
    void look();
    void lookLater();
    bool anyKeyDown() const;

    CorvantheAudioEngine& engine;
    Scheduler& scheduler;
    std::vector<juce::MidiKeyboardState*> states;
    Clock clock;
    bool lost = false;
    bool lookPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE(StreamWatch)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StreamWatch)
};
