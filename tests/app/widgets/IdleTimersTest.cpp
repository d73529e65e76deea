// What keeps the program awake while nothing happens: the key views' relight
// ticks run from a key change until a tick finds nothing new.
#include "CustomMidiKeyboard.h"
#include "KeyRelightTimer.h"
#include "presets/PresetKeyboard.h"

#include <gtest/gtest.h>

namespace {

// A tick of the relight timer, as its timer thread would run it.
void tick(KeyRelightTimer& relight) { relight.tick(); }

struct KeyRelight : ::testing::Test {
    juce::MidiKeyboardState state;
    juce::MidiKeyboardComponent view { state, juce::MidiKeyboardComponent::horizontalKeyboard };
    KeyRelightTimer relight { view, state };
};

TEST_F(KeyRelight, TicksFromAKeyChangeUntilATickFindsNothingNew)
{
    EXPECT_FALSE(KeyRelightTimer::viewTimer(view).isTimerRunning()) << "the view's own 20 Hz timer still runs";
    EXPECT_FALSE(relight.isTicking());

    state.noteOn(1, 60, 1.0f);
    EXPECT_TRUE(relight.isTicking());
    tick(relight);  // relights C
    EXPECT_TRUE(relight.isTicking());
    tick(relight);  // nothing new
    EXPECT_FALSE(relight.isTicking());

    // A key held down costs nothing; its release wakes the ticks again.
    state.noteOff(1, 60, 0.0f);
    EXPECT_TRUE(relight.isTicking());
    state.noteOn(1, 62, 1.0f);  // a change between ticks is seen by the next one
    tick(relight);
    EXPECT_TRUE(relight.isTicking());
    tick(relight);
    EXPECT_FALSE(relight.isTicking());
    EXPECT_FALSE(KeyRelightTimer::viewTimer(view).isTimerRunning());
}

// The console's manuals and the preset keys' views rest like the plain view.
TEST(KeyViewsAtRest, NoKeyViewTimerRunsOnceBuilt)
{
    juce::MidiKeyboardState state;
    CustomMidiKeyboard manual { state, juce::MidiKeyboardComponent::horizontalKeyboard };
    CustomMidiKeyboardComponent presetKeys { state, juce::MidiKeyboardComponent::horizontalKeyboard };
    EXPECT_FALSE(KeyRelightTimer::viewTimer(manual).isTimerRunning());
    EXPECT_FALSE(KeyRelightTimer::viewTimer(presetKeys).isTimerRunning());
}

} // namespace
