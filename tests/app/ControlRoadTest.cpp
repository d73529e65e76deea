// Every console control through the real engine on the test output: the
// engine function the move reaches, the facade's value, the log line and the
// recorded controller message; nothing at all while the engine is stopped.
#include "Capture.h"
#include "ConsoleRig.h"
#include "CorvantheUIComponent.h"
#include "DispatchLog.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "midi/MidiRecorder.h"
#include "midi/UIKeyboardNoteHandler.h"

#include "engine_host/engine_instance.h"
#include "engine/controlFunctions.h"
#include "startup/LogManager.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <sstream>
#include <mutex>
#include <thread>

namespace {

using Engine = CorvantheAudioEngine;

// The console's own lines; the engine's start with a bracketed prefix.
std::vector<std::string> consoleLines(const std::string& text)
{
    // Splits the captured output and drops empty lines and those that begin with a bracket. Every
    // test counts the lines that remain, so one extra console message fails it.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '[')
            lines.push_back(line);
    return lines;
}

struct Move {
    const char* id;
    double to;                 // slider value, button state (0/1) or switch position
    const char* function;      // engine function reached through the ring; null for direct settings
    const char* logLine;
    int channel, controller, value;  // recorded message; controller < 0: nothing recorded
    std::function<bool(const Engine&)> engineHas;
};

// Moves a control the way a user would, so that its handler runs, and returns when the handler has
// finished. What the audio thread does with the move can still be outstanding.
void move(CorvantheUIComponent& console, const ConsoleControl& control, double to)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(control.widget)) {
        // A slider set to the value it already has notifies nobody, so the target must differ from
        // the current position.
        slider->setValue(to, juce::sendNotificationSync);
    } else if (auto* button = dynamic_cast<juce::Button*>(control.widget)) {
        // A click toggles, so it is made only when the state is not yet the wanted one.
        // triggerClick merely posts the click, and pumping the messages is what makes the handler
        // run.
        if (button->getToggleState() != (to > 0.5))
            button->triggerClick();
        pumpMessages();
    } else {
        auto& rotary = console.getLeslieSwitch();
        // The switch is no JUCE slider or button, so the position is set and the handler called by
        // hand. The number is the enum value, where 0 is Stop and 2 is Fast.
        rotary.position = static_cast<LeslieSwitch3Way::Position>(static_cast<int>(to));
        rotary.onPositionChanged(rotary.position);
    }
}

// The rows run in order on one console, so each must move its control away from where it stands.
// That is why the rotary goes to fast before it goes back to stop, where it started. Drawbars run
// from 0 to 8: a 4 is 0.5 for the engine and 63 in the recording, because 63.5 is cut. The EQ has
// two slopes around 5: 100 / 127 * 10 = 7.87402, and (7.87402 - 5) * 3 = 8.62205 dB, while 0 gives
// (0 - 5) * 2 = -10 dB.
const Move moves[] = {
    { "upperDrawbar0", 0, "upper.drawbar16", "Drawbar Upper[0] value=0", 1, 70, 0,
      [](const Engine& e) { return e.getDrawbar(Engine::Manual::Upper, 0) == 0.0f; } },
    { "upperDrawbar8", 4, "upper.drawbar1", "Drawbar Upper[8] value=0.5", 1, 78, 63,
      [](const Engine& e) { return e.getDrawbar(Engine::Manual::Upper, 8) == 0.5f; } },
    { "lowerDrawbar2", 4, "lower.drawbar8", "Drawbar Lower[2] value=0.5", 2, 72, 63,
      [](const Engine& e) { return e.getDrawbar(Engine::Manual::Lower, 2) == 0.5f; } },
    { "pedalDrawbar1", 3, "pedal.drawbar513", "Drawbar Pedal[1] value=0.375", 3, 71, 47,
      [](const Engine& e) { return e.getDrawbar(Engine::Manual::Pedal, 1) == 0.375f; } },
    { "vibUpper", 1, "vibrato.upper", "Vibrato Upper ON", 1, 30, 127, [](const Engine& e) { return e.getVibratoUpper(); } },
    { "vibLower", 1, "vibrato.lower", "Vibrato Lower ON", 1, 31, 127, [](const Engine& e) { return e.getVibratoLower(); } },
    { "percOnOff", 1, "percussion.enable", "Percussion ON", 1, 80, 127,
      [](const Engine& e) { return e.getPercussionEnabled(); } },
    { "percVol", 1, "percussion.volume", "Percussion Volume NORMAL", 1, 81, 127,
      [](const Engine& e) { return e.getPercussionVolume() == Engine::PercVolume::Normal; } },
    { "percDecay", 1, "percussion.decay", "Percussion Decay FAST", 1, 82, 127,
      [](const Engine& e) { return e.getPercussionDecay() == Engine::PercDecay::Fast; } },
    { "percHarm", 1, "percussion.harmonic", "Percussion Harmonic 3RD", 1, 83, 127,
      [](const Engine& e) { return e.getPercussionHarmonic() == Engine::PercHarm::Third; } },
    { "vibratoType", 3, "vibrato.knob", "Vibrato Type: C2", 2, 92, 74, [](const Engine& e) { return e.getVibratoType() == 3; } },
    { "keyclick", 100, nullptr, "Keyclick Level: 78%", 2, 80, 100,
      [](const Engine& e) { return std::abs(e.getKeyclickLevel() - 100.0f / 127.0f) < 1e-6f; } },
    { "reverb", 127, "reverb.mix", "Reverb: 1", 2, 91, 127, [](const Engine& e) { return e.getReverb() == 1.0f; } },
    // The curve knob is at 64 after start: k = 0.0118.
    { "expression", 127, "swellpedal1", "Expression: raw=1 gamma=1 (k=0.011811)", 2, 11, 127,
      [](const Engine& e) { return e.getExpression() == 1.0f; } },
    { "expressionCurve", 127, "swellpedal1", "Expression Curve K: 1.5 (processed value: ", 0, -1, 0, nullptr },
    { "eqHigh", 127, nullptr, "EQ High: 10 (15 dB)", 0, -1, 0, [](const Engine& e) { return e.getEQHigh() == 10.0f; } },
    { "eqMid", 0, nullptr, "EQ Mid: 0 (-10 dB)", 0, -1, 0, [](const Engine& e) { return e.getEQMid() == 0.0f; } },
    { "eqLow", 100, nullptr, "EQ Low: 7.87402 (8.62205 dB)", 0, -1, 0,
      [](const Engine& e) { return std::abs(e.getEQLow() - 7.87402f) < 1e-4f; } },
    { "leslie", 2, "rotary.speed-select", "Leslie Rotary FAST (Tremolo)", 1, 1, 127,
      [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Fast; } },
    { "leslie", 0, "rotary.speed-select", "Leslie Rotary STOP", 1, 1, 64,
      [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
};

// Watches a running engine from three sides: the functions it dispatches, the text on standard
// output and the recorded messages.
class ControlRoad : public testing::Test, protected ConsoleRig {
protected:
    void SetUp() override
    {
        open(StartUp::pending);
        LogManager::getInstance().logsEnabled = true;
        setControlFunctionCallback(engine.getEngineHandle()->modules.controls, &DispatchLog::hook, &dispatched);
        console->getRecorder().startRecording();
        // Throws away what start-up printed, so that the first move's line stands alone.
        out.take();
    }
    void TearDown() override
    {
        // The hook goes first. The log it writes to is a member of this fixture and is destroyed
        // before the rig's engine, so a late call would write to a dead object.
        setControlFunctionCallback(engine.getEngineHandle()->modules.controls, nullptr, nullptr);
        console.reset();
    }

    DispatchLog dispatched;
    // Descriptor 1 is standard output, where the console prints its lines.
    FdCapture out { 1 };
};

TEST_F(ControlRoad, EachMoveReachesTheEngineTheLogAndTheRecording)
{
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << m.id << " to " << m.to);
        const auto* control = console->getWidgets().findControl(m.id);
        ASSERT_NE(control, nullptr);
        // Without this, waitFor could be satisfied by an earlier row that reached the same
        // function, as both rotary rows and both expression rows do.
        dispatched.clear();
        const int recordedBefore = console->getRecorder().getNumEvents();
        move(*console, *control, m.to);

        if (m.function) {
            // The move only puts a word into the ring. The audio thread calls the function later,
            // so the test has to wait for it.
            EXPECT_TRUE(dispatched.waitFor(m.function));
        }
        if (m.engineHas) {
            EXPECT_TRUE(m.engineHas(engine));
        }
        const auto lines = consoleLines(out.take());
        ASSERT_EQ(lines.size(), 1u);
        // Only the start of the line is compared, because the curve's line goes on with a
        // processed value that the table leaves open.
        EXPECT_EQ(lines[0].rfind(m.logLine, 0), 0u) << lines[0];

        const auto events = console->getRecorder().getEvents();
        if (m.controller < 0) {
            // Settings without a controller number must leave the recording as it was.
            EXPECT_EQ(static_cast<int>(events.size()), recordedBefore);
        } else {
            ASSERT_EQ(static_cast<int>(events.size()), recordedBefore + 1);
            const auto& msg = events.back().message;
            EXPECT_TRUE(msg.isController());
            EXPECT_EQ(msg.getChannel(), m.channel);
            EXPECT_EQ(msg.getControllerNumber(), m.controller);
            EXPECT_EQ(msg.getControllerValue(), m.value);
        }
    }
}

TEST_F(ControlRoad, SixVibratoPositionsAreSixEngineModesNamedAsPlayed)
{
    const auto* control = console->getWidgets().findControl("vibratoType");
    const char* const names[] = { "V1", "C1", "V2", "C2", "V3", "C3" };
    std::set<int> modes;
    // Counts down because the selector starts at 0. Going up, the first move would set the value
    // it already has, and nothing would be sent or printed.
    for (int p = 5; p >= 0; --p) {
        SCOPED_TRACE(p);
        dispatched.clear();
        move(*console, *control, p);
        ASSERT_TRUE(dispatched.waitFor("vibrato.knob"));
        EXPECT_EQ(consoleLines(out.take()), std::vector<std::string> { std::string("Vibrato Type: ") + names[p] });
        // The audio thread appends to the calls, so they are read under the log's lock.
        const std::lock_guard<std::mutex> guard(dispatched.lock);
        // The second half of the latest call is the value handed to the engine function. The set
        // drops repeats, so six entries at the end mean that no two positions share a mode.
        modes.insert(dispatched.calls.back().second);
    }
    EXPECT_EQ(modes.size(), 6u);
}

TEST_F(ControlRoad, PanicReleasesHeldKeysAndAlwaysRecords)
{
    console->getKeyboardState(1).noteOn(1, 64, 0.8f);
    // Starts the recording again after the key went down, so that its note-on is not among the
    // four events expected below.
    console->getRecorder().startRecording();
    console->getPanicButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(consoleLines(out.take()), std::vector<std::string> { "PANIC: All Notes Off" });
    EXPECT_FALSE(console->getKeyboardState(1).isNoteOn(1, 64));
    const auto events = console->getRecorder().getEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_TRUE(events[0].message.isNoteOff());
    // Inside its own keyboard state the key is on channel 1. In the recording the manual decides
    // the channel: upper 1, lower 2, pedal 3.
    EXPECT_EQ(events[0].message.getChannel(), 2) << "the lower manual's key, released";
    EXPECT_EQ(events[0].message.getNoteNumber(), 64);
    // Controller 123 is MIDI's All Notes Off. It goes to the three manuals' channels, and only
    // after the release of the held key.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[1 + i].message.getChannel(), i + 1);
        EXPECT_EQ(events[1 + i].message.getControllerNumber(), 123);
        EXPECT_EQ(events[1 + i].message.getControllerValue(), 0);
    }
}

TEST_F(ControlRoad, NothingMovesTheEngineWhileItIsStopped)
{
    engine.stop();
    out.take();
    for (const auto& m : moves) {
        SCOPED_TRACE(m.id);
        // The same moves as in the running case, with the recording still on from SetUp. Only the
        // stopped engine keeps the log and the recording empty.
        move(*console, *console->getWidgets().findControl(m.id), m.to);
    }
    EXPECT_EQ(consoleLines(out.take()), std::vector<std::string> {});
    EXPECT_EQ(console->getRecorder().getNumEvents(), 0);
    // The panic button still says so, records its three messages and lets go
    // of a key that MIDI lit: nothing sounds it.
    console->getKeyboardState(2).noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 30, 0.8f);
    console->getPanicButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(consoleLines(out.take()), std::vector<std::string> { "PANIC: All Notes Off" });
    EXPECT_EQ(console->getRecorder().getNumEvents(), 3);
    // The key was lit on the display-only channel, so all 16 channels are asked, not just channel
    // 1.
    EXPECT_FALSE(console->getKeyboardState(2).isNoteOnForChannels(0xffff, 30));
}

TEST(ControlRoadStart, FirstLoopTurnSendsTheStartPositions)
{
    ConsoleRig rig;
    auto& console = rig.open(ConsoleRig::StartUp::pending);
    auto& engine = rig.engine;
    // The pedal has three drawbars and the other manuals nine. All start fully out at 8, which the
    // engine holds as 1.0.
    for (int manual = 0; manual < 3; ++manual)
        for (int i = 0; i < (manual == 2 ? 3 : 9); ++i)
            EXPECT_EQ(engine.getDrawbar(static_cast<Engine::Manual>(manual), i), 1.0f) << manual << "/" << i;
    EXPECT_NEAR(engine.getReverb(), 13.0f / 127.0f, 1e-6f);
    EXPECT_NEAR(engine.getKeyclickLevel(), 64.0f / 127.0f, 1e-6f);
    EXPECT_NEAR(engine.getEQHigh(), 5.03937f, 1e-4f);
    EXPECT_EQ(engine.getVibratoType(), 0);

    // Changes the engine behind the console's back, so its values no longer match the controls on
    // screen.
    engine.setPercussion(true);
    engine.setReverb(0.5f);
    console.getDrawbar(0, 2).setValue(0.0, juce::sendNotificationSync);
    // Within this second the timed start-up sends the controls again. The engine takes back
    // percussion off and reverb at 13 of 127, while the drawbar moved above is sent at its new
    // value, not at its start position.
    rig.clock.advance(1000);
    EXPECT_FALSE(engine.getPercussionEnabled());
    EXPECT_NEAR(engine.getReverb(), 13.0f / 127.0f, 1e-6f);
    EXPECT_EQ(engine.getDrawbar(Engine::Manual::Upper, 2), 0.0f) << "the re-send keeps the moved drawbar";
}

} // namespace
