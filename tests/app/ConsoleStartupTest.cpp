// The console's timed start-up: the overlay's steps and the sound check, on
// a manual clock.
#include "ConsoleRig.h"
#include "CorvantheUIComponent.h"
#include "HeldKeys.h"
#include "LeslieSwitch3Way.h"
#include "LoadingOverlay.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RingWords.h"
#include "TestAudioDevice.h"

#include "engine/whirl.h"

#include <gtest/gtest.h>

namespace {

struct OverlayCase {
    int atMs;
    const char* status;
    float progress;
};

// Runs the start-up steps without an engine: the overlay follows the clock alone.
TEST(ConsoleStartup, OverlayStepsThroughItsTextsAndHides)
{
    TempHome home;
    ManualScheduler clock;
    auto console = std::make_unique<CorvantheUIComponent>(nullptr, clock);
    pumpMessages();
    auto& overlay = *console->getLoadingOverlay();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getBounds(), console->getLocalBounds());
    EXPECT_EQ(overlay.title, "Starting Corvanthe...");

    // The pairs 999 and 1000, and 5299 with the check at 5300 below, pin a change to the exact
    // millisecond.
    const OverlayCase steps[] = {
        { 0, "Initializing audio engine...", 0.05f }, { 500, "Warming up DSP...", 0.1f },
        { 999, "Warming up DSP...", 0.1f },           { 1000, "Stabilizing oscillators...", 0.2f },
        { 1500, "Initializing reverb...", 0.3f },     { 2000, "Starting Leslie rotor...", 0.4f },
        { 2500, "Loading MIDI configuration...", 0.5f }, { 3000, "Audio warm-up complete...", 0.6f },
        { 3500, "Fading in audio...", 0.7f },         { 4000, "Almost ready...", 0.8f },
        { 4500, "Finalizing...", 0.9f },              { 5000, "Ready!", 1.0f },
        { 5299, "Ready!", 1.0f },
    };
    const auto start = clock.getMillisecondCounter();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.atMs);
        // Moves to a time counted from the start, not by a distance from the last row, so an error
        // cannot add up over the table.
        clock.advanceTo(start + static_cast<juce::uint32>(step.atMs));
        EXPECT_EQ(overlay.status, step.status);
        EXPECT_FLOAT_EQ(overlay.progress, step.progress);
        EXPECT_TRUE(overlay.showProgress);
        EXPECT_EQ(overlay.title, "Starting Corvanthe...");
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_TRUE(overlay.isTimerRunning());
    }
    // Hiding must also stop the spinner's timer, or it would go on running for an overlay nobody
    // sees.
    clock.advanceTo(start + 5300);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.isTimerRunning());
}

TEST(ConsoleStartup, OverlayDrawsItsBarAndSwallowsClicks)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // A component that is not visible is never found by getComponentAt, so the hit test below
    // needs this.
    console.setVisible(true);
    pumpMessages();
    auto& overlay = *console.getLoadingOverlay();
    const auto image = overlay.createComponentSnapshot(overlay.getLocalBounds(), false);
    // 5 % of the 200 px bar from x 500 at y 415..421.
    EXPECT_EQ(image.getPixelAt(505, 417).withAlpha(1.0f), juce::Colour(0xff00aaff));
    // The fill ends at 500 + 0.05 * 200 = 510, so x 505 lies in it and x 515 on the empty track.
    EXPECT_EQ(image.getPixelAt(515, 417).withAlpha(1.0f), juce::Colour(0xff3a3a3a));
    // The overlay is the topmost component at this point, so a click there reaches it and not the
    // control beneath.
    EXPECT_EQ(console.getComponentAt(300, 250), &overlay);

    overlay.showProgress = false;
    // Progress is full while the bar is switched off. Were the flag ignored, the fill would cover
    // x 600 and differ from the plain background at x 10 in the same row.
    overlay.progress = 1.0f;
    overlay.status = {};
    const auto bare = overlay.createComponentSnapshot(overlay.getLocalBounds(), false);
    EXPECT_EQ(bare.getPixelAt(600, 418), bare.getPixelAt(10, 418)) << "no bar when it is off";
    EXPECT_EQ(bare.getPixelAt(600, 392), bare.getPixelAt(10, 392)) << "no status line when it is empty";
}

// 41 steps of 0.15 make 6.15, just under a full turn of about 6.283, and the 42nd makes 6.3. The
// angle keeps the remainder, about 0.017, instead of going back to 0, so the spinner does not
// jump.
TEST(ConsoleStartup, SpinnerWrapsAfterATurn)
{
    LoadingOverlay overlay;
    for (int i = 0; i < 42; ++i)
        overlay.timerCallback();
    EXPECT_NEAR(overlay.spinnerAngle, 42 * 0.15 - juce::MathConstants<double>::twoPi, 1e-4);
}

TEST(ConsoleStartup, SoundCheckHoldsMiddleCForOneSecond)
{
    ConsoleRig rig;
    rig.open(ConsoleRig::StartUp::pending);
    const auto start = rig.clock.getMillisecondCounter();

    // Each pair is a time and the number of upper keys down at that time. The note starts at
    // exactly 500 ms and is released at 1500, with the millisecond before each change checked as
    // well.
    const std::pair<int, int> timeline[] = { { 0, 0 }, { 499, 0 }, { 500, 1 }, { 1499, 1 }, { 1500, 0 } };
    for (const auto& [atMs, keys] : timeline) {
        SCOPED_TRACE(atMs);
        rig.clock.advanceTo(start + static_cast<juce::uint32>(atMs));
        EXPECT_EQ(upperKeysDown(rig.engine), keys);
    }
}

// What the engine itself plays once the audio thread has taken every queued word.
struct Played {
    int rotorPreset;  // 0 slow, 1 stop, 2 fast
    bool percussionOn, percussionSoft, percussionFast, percussionSecond;
};

Played playedBy(const CorvantheAudioEngine& engine)
{
    auto* e = engine.getEngineHandle();
    // Has to come before the fields are read: this call waits for the audio thread, and a negative
    // count means that the queued words were not all taken in time.
    EXPECT_TRUE(upperKeysDown(engine) >= 0) << "the audio thread kept up";
    const auto& t = *e->modules.tonegen;
    // The harmonic is not a flag in the tone generator. Which bus the percussion listens to tells
    // it, and bus A is the second harmonic.
    return { e->modules.whirl->preset, t.percussionEnabled != 0, t.percussionSoft != 0, t.percussionFast != 0,
             t.percussionBus == t.percussionBusA };
}

TEST(ConsoleStartup, EnginePlaysWhatTheConsoleShowsFromTheStart)
{
    TestAudioDevice device;
    CorvantheAudioEngine engine;
    ASSERT_TRUE(engine.initialize(48000, 256, {}));
    ManualScheduler clock;
    CorvantheUIComponent console(&engine, clock);
    // Pins what the console shows at the start, since the expectations below are that state
    // translated for the engine.
    ASSERT_EQ(console.getLeslieSwitch().position, LeslieSwitch3Way::Stop);
    for (const char* id : { "percOnOff", "percVol", "percDecay", "percHarm" })
        ASSERT_FALSE(dynamic_cast<juce::Button*>(console.getWidgets().findControl(id)->widget)->getToggleState()) << id;

    // Before the first turn of the message loop, and still so when the timed steps have run.
    for (const int atMs : { 0, 1200 }) {
        SCOPED_TRACE(atMs);
        // The first pass advances by 0 ms and the second by 1200. The message loop is never pumped
        // in this test.
        clock.advance(atMs);
        const auto played = playedBy(engine);
        EXPECT_EQ(played.rotorPreset, 1) << "the switch shows STOP";
        EXPECT_FALSE(played.percussionOn);
        // Volume and harmonic read the other way round from their buttons: a button that is off
        // gives soft and second, so these two must be true.
        EXPECT_TRUE(played.percussionSoft) << "Vol N/S off is soft";
        EXPECT_FALSE(played.percussionFast) << "Decay F/S off is slow";
        EXPECT_TRUE(played.percussionSecond) << "Harm 2/3 off is the second harmonic";
    }

}

TEST(ConsoleStartup, NoSoundCheckWithoutARunningEngine)
{
    ConsoleRig rig(ConsoleRig::Stream::stopped);
    rig.open(ConsoleRig::StartUp::pending);
    // 3000 ms goes well past 1500, where the sound check would have ended, so both its note-on and
    // its note-off would be in the ring.
    rig.clock.advance(3000);
    // The stopped engine keeps every queued word for us to read.
    for (const uint32_t word : drainRing(rig.engine.getEngineHandle())) {
        // The message kind is in the upper half of the lowest byte. The mask drops everything
        // else.
        const uint32_t kind = word & 0xf0u;
        EXPECT_NE(kind, 0x90u) << "no note-on";
        EXPECT_NE(kind, 0x80u) << "no note-off";
    }
}

TEST(ConsoleStartup, DestroyedConsoleRunsNoLaterStep)
{
    TempHome home;
    ManualScheduler clock;
    auto console = std::make_unique<CorvantheUIComponent>(nullptr, clock);
    pumpMessages();
    clock.advance(1200);
    // Steps must still be waiting at this moment, or destroying the console would test nothing.
    ASSERT_GT(clock.numPending(), 0u);
    console.reset();
    // 1200 + 6000 ms is past the last step at 5300. Each callback comes due with its console gone
    // and must return without touching it.
    clock.advance(6000);
    EXPECT_EQ(clock.numPending(), 0u);
}

} // namespace
