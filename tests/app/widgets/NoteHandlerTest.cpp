// The keyboards' note handler through the real facade: what a keyboard state
// plays reaches the engine's event ring once and the recording once, a
// note-on repeated without a release within 10 ms is dropped per note, a key
// struck again after its release always sounds, chords pass whole.
#include "ManualScheduler.h"
#include "midi/UIKeyboardNoteHandler.h"

#include "Capture.h"
#include "RingWords.h"
#include "TestAudioDevice.h"
#include "engine_host/ring.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::string describe(const juce::MidiMessage& m)
{
    return (m.isNoteOn() ? "on " : "off ") + std::to_string(m.getChannel()) + "/" + std::to_string(m.getNoteNumber()) +
           "/" + std::to_string(m.getVelocity());
}

// An engine whose stream is stopped, so every word a note queues stays in the
// ring for the test to read.
struct NoteHandlerFixture : ::testing::Test {
    TestAudioDevice device;
    OutputCapture output;
    CorvantheAudioEngine facade;
    NoteHolders notes { &facade };
    ManualScheduler clock;
    juce::MidiKeyboardState state;
    std::vector<std::string> recorded;

    void SetUp() override
    {
        // What the holders play is what a recording keeps.
        notes.onPlayed = [this](int manual, int note, int velocity) {
            recorded.push_back(describe(velocity > 0 ? juce::MidiMessage::noteOn(manual + 1, note, (juce::uint8) velocity)
                                                     : juce::MidiMessage::noteOff(manual + 1, note)));
        };
        ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
        facade.stop();
        words();
    }
    std::vector<uint32_t> words() { return drainRing(facade.getEngineHandle()); }
    void listen(UIKeyboardNoteHandler& handler) { state.addListener(&handler); }
};

uint32_t noteOn(int channel, int note, int velocity) { return packEvent(eventNoteOn, channel, note, velocity); }
uint32_t noteOff(int channel, int note) { return packEvent(eventNoteOff, channel, note, 0); }

struct Step {
    int atMs;          // clock, relative to the start
    bool on;
    int note;
    float velocity;
};

struct HandlerCase {
    const char* name;
    int manual;
    std::vector<Step> steps;
    std::vector<uint32_t> words;
    std::vector<std::string> recorded;
};

class NoteHandler : public NoteHandlerFixture, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(NoteHandler, passesEachNoteOnceToTheEngineAndTheRecording)
{
    const auto& c = GetParam();
    UIKeyboardNoteHandler handler(&notes, c.manual, clock);
    listen(handler);
    const auto start = clock.getMillisecondCounter();
    for (const auto& step : c.steps) {
        clock.advanceTo(start + static_cast<juce::uint32>(step.atMs));
        if (step.on)
            state.noteOn(1, step.note, step.velocity);
        else
            state.noteOff(1, step.note, 0.0f);
    }
    state.removeListener(&handler);
    EXPECT_EQ(words(), c.words);
    EXPECT_EQ(recorded, c.recorded);
}

INSTANTIATE_TEST_SUITE_P(
    Keyboards, NoteHandler,
    ::testing::Values(
        HandlerCase { "fullVelocityUpper", 0, { { 0, true, 60, 1.0f }, { 100, false, 60, 0 } },
                      { noteOn(0, 60, 127), noteOff(0, 60) }, { "on 1/60/127", "off 1/60/0" } },
        HandlerCase { "halfVelocityLower", 1, { { 0, true, 64, 0.5f } }, { noteOn(1, 64, 63) }, { "on 2/64/63" } },
        HandlerCase { "pedalOnChannelThree", 2, { { 0, true, 24, 1.0f }, { 20, false, 24, 0 } },
                      { noteOn(2, 24, 127), noteOff(2, 24) }, { "on 3/24/127", "off 3/24/0" } },
        // A click at a key's very top: still a note-on.
        HandlerCase { "zeroVelocityStillSounds", 0, { { 0, true, 60, 0.0f } }, { noteOn(0, 60, 1) }, { "on 1/60/1" } },
        HandlerCase { "chordWithinOneMillisecond",
                      0,
                      { { 0, true, 60, 1.0f }, { 0, true, 64, 1.0f }, { 1, true, 67, 1.0f } },
                      { noteOn(0, 60, 127), noteOn(0, 64, 127), noteOn(0, 67, 127) },
                      { "on 1/60/127", "on 1/64/127", "on 1/67/127" } },
        // Struck again 5 ms after a release (clicks that a busy message
        // thread takes in one go): a press of its own, which sounds while held.
        HandlerCase { "struckAgainWithinTenMsOfItsRelease",
                      0,
                      { { 0, true, 60, 1.0f }, { 2, false, 60, 0 }, { 5, true, 60, 1.0f }, { 3500, false, 60, 0 } },
                      { noteOn(0, 60, 127), noteOff(0, 60), noteOn(0, 60, 127), noteOff(0, 60) },
                      { "on 1/60/127", "off 1/60/0", "on 1/60/127", "off 1/60/0" } },
        // The same note-on twice without a release: within 10 ms a double
        // trigger, dropped; later a strike again.
        HandlerCase { "doubleTriggerWithinTenMs",
                      0,
                      { { 0, true, 60, 1.0f }, { 5, true, 60, 1.0f }, { 7, false, 60, 0 } },
                      { noteOn(0, 60, 127), noteOff(0, 60) },
                      { "on 1/60/127", "off 1/60/0" } },
        HandlerCase { "restrikeAfterTenMs",
                      0,
                      { { 0, true, 60, 1.0f }, { 12, true, 60, 1.0f } },
                      { noteOn(0, 60, 127), noteOn(0, 60, 127) },
                      { "on 1/60/127", "on 1/60/127" } },
        HandlerCase { "repeatAfterTenMs",
                      0,
                      { { 0, true, 60, 1.0f }, { 2, false, 60, 0 }, { 10, true, 60, 1.0f } },
                      { noteOn(0, 60, 127), noteOff(0, 60), noteOn(0, 60, 127) },
                      { "on 1/60/127", "off 1/60/0", "on 1/60/127" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteHandlerFixture, keyboardsCountTheirWindowsApart)
{
    juce::MidiKeyboardState lowerState;
    UIKeyboardNoteHandler upper(&notes, 0, clock);
    UIKeyboardNoteHandler lower(&notes, 1, clock);
    listen(upper);
    lowerState.addListener(&lower);
    state.noteOn(1, 60, 1.0f);
    clock.advance(5);
    lowerState.noteOn(1, 60, 1.0f);
    state.removeListener(&upper);
    lowerState.removeListener(&lower);
    EXPECT_EQ(words(), (std::vector<uint32_t> { noteOn(0, 60, 127), noteOn(1, 60, 127) }));
}

// The first note-on after creation passes whatever the clock says.
TEST_F(NoteHandlerFixture, firstNoteOnPassesEvenAtClockZero)
{
    struct ZeroClock : Scheduler {
        void callAfterDelay(int, std::function<void()>) override {}
        juce::uint32 getMillisecondCounter() const override { return 0; }
        void cancelPending() override {}
    } zero;
    UIKeyboardNoteHandler handler(&notes, 0, zero);
    listen(handler);
    state.noteOn(1, 60, 1.0f);
    state.removeListener(&handler);
    EXPECT_EQ(words(), std::vector<uint32_t> { noteOn(0, 60, 127) });
}

// A MIDI-input note mirrored on the keyboard has reached the engine and the
// recording already: on the display channel it only lights the key.
TEST_F(NoteHandlerFixture, mirroredNotesOnlyLightTheKey)
{
    UIKeyboardNoteHandler handler(&notes, 0, clock);
    listen(handler);
    state.noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 62, 0.8f);
    EXPECT_TRUE(state.isNoteOn(UIKeyboardNoteHandler::displayOnlyChannel, 62));
    state.noteOff(UIKeyboardNoteHandler::displayOnlyChannel, 62, 0.0f);
    // Panic's all-notes-off on every channel releases the played notes.
    state.noteOn(1, 60, 1.0f);
    state.noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 62, 0.8f);
    state.allNotesOff(0);
    state.removeListener(&handler);
    EXPECT_EQ(words(), (std::vector<uint32_t> { noteOn(0, 60, 127), noteOff(0, 60) }));
    EXPECT_EQ(recorded, (std::vector<std::string> { "on 1/60/127", "off 1/60/0" }));
}

TEST_F(NoteHandlerFixture, withoutRecorderOrEngineNothingBreaks)
{
    UIKeyboardNoteHandler handler(nullptr, 0, clock);
    state.addListener(&handler);
    state.noteOn(1, 60, 1.0f);
    state.noteOff(1, 60, 0.0f);
    state.removeListener(&handler);
    UIKeyboardNoteHandler unrecorded(&notes, 0, clock);
    state.addListener(&unrecorded);
    state.noteOn(1, 61, 1.0f);
    state.removeListener(&unrecorded);
    EXPECT_EQ(words(), std::vector<uint32_t> { noteOn(0, 61, 127) });
}

}  // namespace
