// Takes replayed from the file as from memory: controllers received under
// the numbers of the console's own recorded moves, beside those moves, on
// the real console with the engine running on the test output; and a take
// of the one-track layout files had before.
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiRecorder.h"
#include "midi/RecordWindow.h"

#include "ConsoleRig.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "SavedTakes.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <thread>

namespace {

using M = juce::MidiMessage;
using Positions = std::map<std::string, double>;

Positions positionsOf(const CorvantheUIComponent& console)
{
    Positions all;
    const auto& board = console.getWidgets();
    for (const auto& control : board.getControls())
        all[control.id.toStdString()] = board.controlPosition(control.id);
    return all;
}

juce::Slider& sliderOf(CorvantheUIComponent& console, const juce::String& id)
{
    return *static_cast<juce::Slider*>(console.getWidgets().findControl(id)->widget);
}

// Puts the controls given where a take would have to move them from, plays
// the console's take to its end and gives the controls that moved, with
// where they stopped.
Positions playedBack(ConsoleRig& rig, CorvantheUIComponent& console, const Positions& from)
{
    for (const auto& [id, position] : from)
        console.getWidgets().moveControl(id, position, ControlBoard::Reaction::asLearned);
    pumpMessages();
    const auto before = positionsOf(console);
    auto& page = console.getRecordWindow()->getPage();
    page.getPlayButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE(console.getRecorder().isPlaying());
    const auto start = rig.clock.getMillisecondCounter();
    while (console.getRecorder().isPlaying() && rig.clock.getMillisecondCounter() - start < 10000) {
        rig.clock.advance(RecordPage::stepMilliseconds);
        pumpMessages();
    }
    pumpMessages();
    Positions moved;
    for (const auto& [id, position] : positionsOf(console))
        if (position != before.at(id))
            moved[id] = position;
    return moved;
}

std::string listed(const Positions& positions)
{
    std::ostringstream s;
    for (const auto& [id, position] : positions)
        s << id << "=" << position << " ";
    return s.str();
}

// Takes of a controller received on channel 2 under a number the console's
// own recorded moves use too (and one no mapping took), beside the console's
// own move under that number. Played from memory, and from the saved file on
// a console started afresh: the same controls move to the same places, and
// nothing else does.
TEST(RecorderOnTheConsole, ReceivedControllersAndTheConsolesOwnMovesReplayFromTheFileAsFromMemory)
{
    const struct {
        const char* name;
        int number;  // received on channel 2
        int value;
        const char* learnedTo;  // none: no mapping takes it
        const char* own;        // the console's own move, recorded on channel 2 under the same number
        double ownPosition;
    } cases[] = {
        { "expression-number-learned-to-treble", 11, 0, "eqHigh", "expression", 90 },
        { "keyclick-number-learned-to-reverb", 80, 100, "reverb", "keyclick", 30 },
        { "reverb-number-learned-to-keyclick", 91, 20, "keyclick", "reverb", 70 },
        { "vibrato-type-number-learned-to-bass", 92, 127, "eqLow", "vibratoType", 4 },
        { "unlearned", 20, 5, nullptr, "keyclick", 40 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleRig rig;
        TempDir dir;
        RecordedBoxes boxes;
        auto* console = &rig.open();
        if (c.learnedTo != nullptr)
            console->getMidiLearnManager().createMapping(c.learnedTo, MidiMessageType::ControlChange, 1, c.number);
        console->showRecordPage();
        auto* page = &console->getRecordWindow()->getPage();
        page->getRecButton().triggerClick();
        pumpMessages();
        const auto start = rig.clock.getMillisecondCounter();
        rig.clock.advanceTo(start + 100);
        console->getDrawbar(0, 0).setValue(3, juce::sendNotificationSync);
        sliderOf(*console, c.own).setValue(c.ownPosition, juce::sendNotificationSync);
        rig.clock.advanceTo(start + 200);
        const auto received = M::controllerEvent(2, c.number, c.value);
        // As the MIDI thread would.
        std::thread([&] { console->getMidiInputManager()->handleIncomingMidiMessage(nullptr, received); }).join();
        pumpMessages();
        rig.clock.advanceTo(start + 300);
        page->getStopButton().triggerClick();
        pumpMessages();

        Positions expected = { { "upperDrawbar0", 3.0 }, { c.own, c.ownPosition } };
        Positions from = { { "upperDrawbar0", 8.0 }, { c.own, c.own == std::string("vibratoType") ? 1.0 : 50.0 } };
        if (c.learnedTo != nullptr) {
            expected[c.learnedTo] = console->getWidgets().controlPosition(c.learnedTo);
            ASSERT_NE(expected[c.learnedTo], 50.0) << "the received value moved it";
            from[c.learnedTo] = 50.0;
        }
        const auto fromMemory = playedBack(rig, *console, from);
        EXPECT_EQ(fromMemory, expected) << listed(fromMemory);
        const float expression = rig.engine.getExpression();

        const auto file = takeFile(dir, (std::string("received-") + c.name + ".mid").c_str());
        page->saveTo(file);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.message, "MIDI file saved successfully!");
        boxes.clear();

        // The organ started again; its mappings are the ones it saved.
        rig.console.reset();
        rig.engine.start();
        console = &rig.open();
        console->showRecordPage();
        page = &console->getRecordWindow()->getPage();
        page->loadFrom(file);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.message, "MIDI file loaded successfully!");
        const auto fromFile = playedBack(rig, *console, from);
        EXPECT_EQ(fromFile, expected) << listed(fromFile);
        if (c.own == std::string("expression")) {
            EXPECT_GT(expression, 0.5f);
            EXPECT_FLOAT_EQ(rig.engine.getExpression(), expression) << "the organ is not left silent";
        }
    }
}

// A take saved before the received messages had a track of their own: its
// one track replays as it always has, the console's recorded numbers as the
// console's controls and any other controller as the mappings take it now.
TEST(RecorderOnTheConsole, ATakeOfTheOneTrackLayoutPlaysAsBefore)
{
    TempDir dir;
    const auto bytes = [](std::initializer_list<int> values) {
        std::string out;
        for (int v : values)
            out += static_cast<char>(v);
        return out;
    };
    const auto track = bytes({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,  // 120 beats per minute
                               0x81, 0x40, 0xB1, 11, 90,            // tick 192: expression on channel 2
                               0x81, 0x40, 80, 100,                 // tick 384: key click, running status
                               0x81, 0x40, 0xB2, 7, 100,            // tick 576: learned, the reverb
                               0x81, 0x40, 0xB2, 20, 5,             // tick 768: learned by nothing
                               0, 0xFF, 0x2F, 0 });
    std::string file = bytes({ 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0x03, 0xC0, 'M', 'T', 'r', 'k', 0, 0, 0,
                               static_cast<int>(track.size()) });
    file += track;
    const auto path = juce::File(dir.write("before.mid", file));

    ConsoleRig rig;
    RecordedBoxes boxes;
    auto& console = rig.open();
    console.getMidiLearnManager().createMapping("reverb", MidiMessageType::ControlChange, 2, 7);
    console.showRecordPage();
    console.getRecordWindow()->getPage().loadFrom(path);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message, "MIDI file loaded successfully!");
    const auto moved = playedBack(rig, console, { { "expression", 50.0 }, { "keyclick", 50.0 }, { "reverb", 50.0 } });
    EXPECT_EQ(moved, (Positions { { "expression", 90.0 }, { "keyclick", 100.0 }, { "reverb", 100.0 } })) << listed(moved);
}

} // namespace
