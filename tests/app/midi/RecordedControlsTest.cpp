// The playback map against what the console records: every recorded control
// message names the control it came from, with a value that puts the control
// back where it was.
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "FakeControlBoard.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "midi/ConsoleMidiHandlers.h"
#include "midi/RecordedControls.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using M = juce::MidiMessage;

TEST(RecordedControls, EachRecordedMessageNamesItsControl)
{
    const struct {
        M message;
        const char* id;  // null: drives nothing
        float value;
    } cases[] = {
        { M::controllerEvent(1, 72, 127), "upperDrawbar2", 1.0f },
        { M::controllerEvent(1, 70, 0), "upperDrawbar0", 0.0f },
        { M::controllerEvent(2, 78, 63), "lowerDrawbar8", 0.5f },
        { M::controllerEvent(3, 72, 47), "pedalDrawbar2", 0.375f },
        { M::controllerEvent(3, 73, 127), nullptr, 0 },
        { M::controllerEvent(1, 80, 127), "percOnOff", 1.0f },
        { M::controllerEvent(1, 81, 0), "percVol", 0.0f },
        { M::controllerEvent(1, 82, 127), "percDecay", 1.0f },
        { M::controllerEvent(1, 83, 127), "percHarm", 1.0f },
        { M::controllerEvent(1, 30, 127), "vibUpper", 1.0f },
        { M::controllerEvent(1, 31, 0), "vibLower", 0.0f },
        { M::controllerEvent(1, 1, 64), "leslie", 64 / 127.0f },
        { M::controllerEvent(2, 80, 100), "keyclick", 100 / 127.0f },
        { M::controllerEvent(2, 91, 13), "reverb", 13 / 127.0f },
        { M::controllerEvent(2, 11, 90), "expression", 90 / 127.0f },
        { M::controllerEvent(2, 92, 10), "vibratoType", 0.1f },
        // Where other tables put the vibrato type, key click and expression curve.
        { M::controllerEvent(1, 32, 53), nullptr, 0 },
        { M::controllerEvent(2, 90, 100), nullptr, 0 },
        { M::controllerEvent(1, 92, 117), nullptr, 0 },
        { M::controllerEvent(5, 70, 127), nullptr, 0 },
        { M::controllerEvent(1, 123, 0), nullptr, 0 },  // the panic: its note-offs are recorded
        { M::noteOn(1, 72, (juce::uint8) 127), nullptr, 0 },
        { M::programChange(1, 1), nullptr, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.getDescription());
        const auto control = RecordedControls::fromRecorded(c.message);
        if (c.id == nullptr) {
            EXPECT_FALSE(control.has_value());
            continue;
        }
        ASSERT_TRUE(control.has_value());
        EXPECT_EQ(control->id, c.id);
        EXPECT_FLOAT_EQ(control->value, c.value);
    }
}

// Every message the console records names one control only (two rows sharing
// a channel and controller would play one of them back as the other), and
// every drawbar position and vibrato position the console records comes back
// to that position through the learned-value handling the console plays it with.
TEST(RecordedControls, MatchesWhatTheConsoleRecords)
{
    ManualScheduler scheduler;
    CorvantheUIComponent console(nullptr, scheduler);
    std::map<juce::String, const ConsoleControl*> recorded;
    for (const auto& c : console.getWidgets().getControls())
        if (c.recordController >= 0)
            recorded[c.id] = &c;

    std::set<juce::String> mapped;
    for (int channel = 1; channel <= 16; ++channel)
        for (int controller = 0; controller < 128; ++controller) {
            const auto control = RecordedControls::fromRecorded(M::controllerEvent(channel, controller, 0));
            if (!control)
                continue;
            SCOPED_TRACE(control->id);
            ASSERT_TRUE(recorded.count(control->id)) << "not a control the console records";
            EXPECT_EQ(recorded[control->id]->recordChannel, channel);
            EXPECT_EQ(recorded[control->id]->recordController, controller);
            mapped.insert(control->id);
        }
    EXPECT_EQ(mapped.size(), recorded.size()) << "a recorded control that never comes back";

    ConsoleMidiHandlers handlers(nullptr);
    FakeControlBoard board;
    handlers.board = &board;
    const auto playBack = [&](const M& m) {
        const auto control = RecordedControls::fromRecorded(m);
        handlers.applyRecordedValue(control->id, control->value);
        return board.positions[control->id];
    };
    for (int position = 0; position <= 8; ++position) {
        SCOPED_TRACE(position);
        // As the console records a drawbar: the position as 0..127, truncated.
        const int value = static_cast<int>(position / 8.0f * 127.0f);
        auto& slider = console.getDrawbar(1, 4);
        slider.setValue(playBack(M::controllerEvent(2, 74, value)), juce::dontSendNotification);
        EXPECT_EQ(slider.getValue(), position);
    }
    const int vibratoRecorded[] = { 10, 32, 53, 74, 95, 117 };
    for (int position = 0; position < 6; ++position) {
        SCOPED_TRACE(position);
        EXPECT_EQ(playBack(M::controllerEvent(2, 92, vibratoRecorded[position])), position);
    }
    const std::pair<int, int> rotary[] = { { 64, 0 }, { 0, 1 }, { 127, 2 } };  // stop, slow, fast
    for (const auto& [value, position] : rotary)
        EXPECT_EQ(playBack(M::controllerEvent(1, 1, value)), position) << value;
}

} // namespace
