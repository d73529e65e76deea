/*
 * Checks how MidiCommandHandler turns MIDI messages into event words and engine state. A message
 * sent from the rig's device reaches the handler, which posts setters for programme changes to the
 * message thread; pumping runs them, and draining the rig shows the words that came out. The table
 * follows that whole path for each kind of message, while the other tests stop between the steps
 * to check when setters run, what happens to them when a handler goes, and how an input is chosen.
 */
#include "midi/MidiCommandHandler.h"

#include "MidiRig.h"

namespace {

using Engine = CorvantheAudioEngine;
using juce::MidiMessage;

// Channels count from 0 in the words but from 1 in JUCE messages: controllerEvent(3, 72, 127) is
// expected as ccWord(2, 72, 127).
uint32_t ccWord(int channel0, int controller, int value) { return packEvent(eventControlChange, channel0, controller, value); }

class Commands : public ::testing::Test {
protected:
    Commands()
    {
        // The only device plugged in, so index 0 is the one valid choice; InputsAndSources relies
        // on this when it treats index 1 as out of range.
        rig.devices.plug("Controller", "20:0");
        handler.setMidiInput(0);
    }
    // Delivered from the device, then the posted setters run.
    std::vector<uint32_t> play(const MidiMessage& m)
    {
        EXPECT_TRUE(rig.devices.send("20:0", m));
        // Has to come between sending and draining: the word of a programme change is queued only
        // when its posted setter runs. The drain then empties the queue, so the next call sees its
        // own words alone.
        pumpMessages();
        return rig.drain();
    }

    // Declared before the handler, which is built from the engine, the console and the devices.
    // Members are destroyed in reverse order, so the handler goes while all three still exist.
    MidiRig rig;
    juce::Component console;
    MidiCommandHandler handler { rig.engine, console, rig.devices };
};

TEST_F(Commands, TheFixedTable)
{
    // Empty words mean that nothing may come out, and an empty cached that there is no engine
    // state to check. Controller 78 is drawbar index 8 and 72 is index 2, so the index is the
    // number minus 70. Programme 33 sent on channel 9 still gives a word on channel 0.
    const struct {
        const char* name;
        MidiMessage message;
        std::vector<uint32_t> words;
        std::function<bool(const Engine&)> cached;
    } cases[] = {
        { "note on", MidiMessage::noteOn(2, 60, (juce::uint8) 90), { noteOnWord(1, 60, 90) }, {} },
        { "velocity 0 is a note-off", MidiMessage::noteOn(1, 61, (juce::uint8) 0), { noteOffWord(0, 61) }, {} },
        { "note off", MidiMessage::noteOff(3, 40), { noteOffWord(2, 40) }, {} },
        { "upper drawbar", MidiMessage::controllerEvent(1, 78, 0), { ccWord(0, 78, 0) },
          [](const Engine& e) { return e.getDrawbar(Engine::Manual::Upper, 8) == 0.0f; } },
        { "pedal drawbar 2", MidiMessage::controllerEvent(3, 72, 127), { ccWord(2, 72, 127) },
          [](const Engine& e) { return e.getDrawbar(Engine::Manual::Pedal, 2) == 1.0f; } },
        { "no pedal drawbar 3", MidiMessage::controllerEvent(3, 73, 127), {}, {} },
        { "no drawbars on channel 4", MidiMessage::controllerEvent(4, 70, 127), {}, {} },
        { "any other controller", MidiMessage::controllerEvent(4, 7, 33), { ccWord(3, 7, 33) }, {} },
        { "all notes off passes", MidiMessage::controllerEvent(1, 123, 0), { ccWord(0, 123, 0) }, {} },
        { "percussion on", MidiMessage::programChange(9, 33), { ccWord(0, 80, 127) },
          [](const Engine& e) { return e.getPercussionEnabled(); } },
        { "percussion off", MidiMessage::programChange(1, 32), { ccWord(0, 80, 0) },
          [](const Engine& e) { return !e.getPercussionEnabled(); } },
        { "soft", MidiMessage::programChange(1, 34), { ccWord(0, 81, 127) },
          [](const Engine& e) { return e.getPercussionVolume() == Engine::PercVolume::Soft; } },
        { "slow decay", MidiMessage::programChange(1, 37), { ccWord(0, 82, 0) },
          [](const Engine& e) { return e.getPercussionDecay() == Engine::PercDecay::Slow; } },
        { "second harmonic", MidiMessage::programChange(1, 38), { ccWord(0, 83, 127) },
          [](const Engine& e) { return e.getPercussionHarmonic() == Engine::PercHarm::Second; } },
        { "lower vibrato on", MidiMessage::programChange(1, 48), { ccWord(0, 31, 127) },
          [](const Engine& e) { return e.getVibratoLower(); } },
        { "upper vibrato off", MidiMessage::programChange(1, 51), { ccWord(0, 30, 0) },
          [](const Engine& e) { return !e.getVibratoUpper(); } },
        // As the console's programme-change mode reads them.
        { "rotary stop", MidiMessage::programChange(1, 52), { ccWord(0, 1, 64) },
          [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
        { "rotary slow", MidiMessage::programChange(1, 53), { ccWord(0, 1, 0) },
          [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Slow; } },
        { "rotary fast", MidiMessage::programChange(1, 54), { ccWord(0, 1, 127) },
          [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Fast; } },
        { "other programmes", MidiMessage::programChange(1, 55), {}, {} },
        { "pitch bend", MidiMessage::pitchWheel(1, 100), {}, {} },
    };
    // The cases share one engine, so their order matters: percussion off follows percussion on,
    // which makes the change back visible.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.message), c.words);
        if (c.cached)
            EXPECT_TRUE(c.cached(rig.engine));
    }
}

TEST_F(Commands, SettersWaitForTheMessageThreadAndDieWithTheHandler)
{
    ASSERT_TRUE(rig.devices.send("20:0", MidiMessage::programChange(1, 33)));
    EXPECT_TRUE(rig.drain().empty()) << "posted, not sent from the driver's thread";
    EXPECT_FALSE(rig.engine.getPercussionEnabled());
    ASSERT_TRUE(rig.devices.send("20:0", MidiMessage::programChange(1, 54)));
    // Closes the input but does not cancel what was already posted: programme 54 still gives its
    // word once the messages are pumped.
    handler.stopListening();
    EXPECT_FALSE(rig.devices.send("20:0", MidiMessage::noteOn(1, 60, (juce::uint8) 1)));
    {
        // Destroyed at the end of this block, before the pump, with its rotary stop still pending.
        // Had that setter run, ccWord(0, 1, 64) would follow the two words expected below.
        MidiCommandHandler other(rig.engine, console, rig.devices);
        other.apply(MidiMessage::programChange(1, 52));
    }
    pumpMessages();
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { ccWord(0, 80, 127), ccWord(0, 1, 127) }))
        << "the gone handler's setter is dropped";
}

TEST_F(Commands, InputsAndSources)
{
    EXPECT_TRUE(handler.isListening());
    handler.handleIncomingMidiMessage(nullptr, MidiMessage::noteOn(1, 60, (juce::uint8) 1));
    EXPECT_TRUE(rig.drain().empty()) << "a message without a source is ignored";
    // The first index drops the input opened by the fixture; 1 lies just past the end of the list.
    for (int index : { -1, 1, 99 }) {
        handler.setMidiInput(index);
        EXPECT_FALSE(handler.isListening()) << index;
    }
    rig.devices.setOpenFails("20:0", true);
    handler.setMidiInput(0);
    EXPECT_FALSE(handler.isListening());
    rig.devices.setOpenFails("20:0", false);
    handler.setMidiInput(0);
    // After the refused and repeated choices the device is open exactly once.
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), juce::StringArray { "20:0" });
    EXPECT_TRUE(rig.devices.isStarted("20:0"));
    handler.handleAllNotesOff(MidiMessage::allNotesOff(1));
    EXPECT_FALSE(rig.drain().empty());
    EXPECT_FLOAT_EQ(MidiCommandHandler::midiValueToFloat(127), 1.0f);
}

} // namespace
