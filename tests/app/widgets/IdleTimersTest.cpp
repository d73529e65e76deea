// What keeps the program awake while nothing happens: the key views' relight
// ticks run from a key change until a tick finds nothing new, and the tooltip
// window's mouse polling runs only after the mouse moved over the console.
// And what a periodic step repaints: the start-up spinner only its own area.
#include "CustomMidiKeyboard.h"
#include "common/KeyRelightTimer.h"
#include "LoadingOverlay.h"
#include "ManualScheduler.h"
#include "MouseDriver.h"
#include "TooltipWake.h"
#include "presets/PresetKeyboard.h"

#include <gtest/gtest.h>

#include <cstring>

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

struct Tooltips : ::testing::Test {
    ManualScheduler clock;
    juce::Component console;
    juce::TooltipWindow tips { &console };
    TooltipWake wake { tips, console, clock };

    Tooltips() { console.setSize(200, 100); }

    bool polling() { return TooltipWake::tipTimer(tips).isTimerRunning(); }
};

TEST_F(Tooltips, PollOnlyFromAMouseEventUntilTheMouseRests)
{
    EXPECT_FALSE(polling());
    EXPECT_FALSE(wake.isAwake());

    MouseDriver mouse(console);
    mouse.click({ 50.0f, 50.0f });
    EXPECT_TRUE(wake.isAwake());
    EXPECT_TRUE(polling());

    // Each mouse event starts the rest again.
    clock.advance(TooltipWake::restMs / 2);
    mouse.click({ 60.0f, 50.0f });
    clock.advance(TooltipWake::restMs - 1);
    EXPECT_TRUE(polling()) << "stopped before the mouse rested long enough for a tip";
    clock.advance(1);
    EXPECT_FALSE(polling());
    EXPECT_FALSE(wake.isAwake());

    mouse.click({ 70.0f, 50.0f });
    EXPECT_TRUE(polling());
}

TEST_F(Tooltips, GoneBeforeItsRestCheckDoesNothing)
{
    {
        juce::Component other;
        other.setSize(100, 100);
        juce::TooltipWindow otherTips { &other };
        auto shortLived = std::make_unique<TooltipWake>(otherTips, other, clock);
        MouseDriver mouse(other);
        mouse.click({ 10.0f, 10.0f });
        shortLived.reset();
    }
    // The console may go before the mouse rested: its pending check touches nothing.
    clock.advance(TooltipWake::restMs);
    EXPECT_EQ(clock.numPending(), 0u);
    EXPECT_FALSE(polling());
}

juce::Image render(LoadingOverlay& overlay)
{
    juce::Image image(juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
    juce::Graphics g(image);
    overlay.paintEntireComponent(g, false);
    return image;
}

// Each pixel that one spinner tick changes must lie in the area the tick
// repaints, at every angle of a whole turn.
TEST(StartupSpinner, aTickChangesPixelsOnlyInsideTheAreaItRepaints)
{
    LoadingOverlay overlay;
    overlay.setSize(1200, 690);
    overlay.title = "Starting Corvanthe...";
    overlay.status = "Initializing audio engine...";
    overlay.showProgress = true;
    overlay.progress = 0.5f;
    const auto area = overlay.getSpinnerArea();
    EXPECT_LT(area.getWidth() * area.getHeight(), 100 * 100);

    auto before = render(overlay);
    int changedTicks = 0;
    for (int tick = 0; tick < 43; ++tick) {
        overlay.timerCallback();
        auto after = render(overlay);
        const juce::Image::BitmapData a(before, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b(after, juce::Image::BitmapData::readOnly);
        int outside = 0, inside = 0;
        for (int y = 0; y < overlay.getHeight(); ++y)
            for (int x = 0; x < overlay.getWidth(); ++x)
                if (std::memcmp(a.getPixelPointer(x, y), b.getPixelPointer(x, y), static_cast<size_t>(a.pixelStride)) != 0)
                    ++(area.contains(x, y) ? inside : outside);
        EXPECT_EQ(outside, 0) << "at tick " << tick;
        changedTicks += inside > 0;
        before = after;
    }
    EXPECT_EQ(changedTicks, 43) << "a tick that changes nothing";
}

} // namespace
