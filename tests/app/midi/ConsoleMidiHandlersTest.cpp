/*
 * Checks ConsoleMidiHandlers from both ends: with values handed to it directly, and with messages
 * sent through fake MIDI devices. A FakeConsole fills in the handlers' callbacks and keeps the
 * control moves, preset presses and recorded events, while the engine's getters or the words
 * drained from the rig show what reached the sound side. The handlers post their work, so the
 * tests pump messages before they look for its results. Learned has a running engine,
 * LearnedStopped one that is not running, and Road the whole path from device through routing and
 * learning to the keyboards and the recorder.
 */
#include "midi/ConsoleMidiHandlers.h"

#include "FakeControlBoard.h"
#include "MidiRig.h"

#include <map>

namespace {

using Engine = CorvantheAudioEngine;
using Manual = Engine::Manual;

using Move = FakeControlBoard::Move;

// Moves as a message from a MIDI input makes them.
std::vector<Move> received(std::vector<Move> moves)
{
    // The tables give only a control and its position, and the reaction is filled in here. A move
    // played from a recording is expected with the default reaction, so its test compares without
    // this step.
    for (auto& m : moves)
        m.reaction = ControlBoard::Reaction::asReceived;
    return moves;
}

// The console's side of the handlers: its controls on a fake board, its
// keyboards real keyboard states.
struct FakeConsole {
    explicit FakeConsole(ConsoleMidiHandlers& h)
    {
        // The handlers keep the board's address and lambdas that hold this object, so no message
        // may reach them once the console is gone.
        h.board = &board;
        h.getExpressionEqLink = [this] { return link; };
        h.getPresetKeyOptions = [this](ManualType m) -> std::optional<ConsoleMidiHandlers::PresetKeyOptions> {
            return presetOptions[static_cast<int>(m)];
        };
        h.pressPresetKey = [this](ManualType m, int key) { presses.push_back({ static_cast<int>(m), key }); };
        h.isLeslieProgramChangeMode = [this] { return leslieMode; };
        h.getKeyboardState = [this](ManualType m) { return &states[static_cast<int>(m)]; };
        h.recordEvent = [this](const juce::MidiMessage& m) {
            // Both recording callbacks append under this one lock, so calls from different threads
            // cannot damage the arrays they share.
            const std::lock_guard<std::mutex> lock(recordLock);
            recorded.add(m.getDescription());
        };
        h.recordReceived = [this](const juce::MidiMessage& m, const std::optional<MidiLearnManager::LearnedValue>& moved) {
            const std::lock_guard<std::mutex> lock(recordLock);
            recorded.add(m.getDescription());
            // A received message is in recorded by now in any case; it is added here only if it
            // moved a learned control, with the value to three places, such as 0.787 for 100 /
            // 127.
            if (moved)
                recordedMoves.add(m.getDescription() + " moved " + moved->elementId + " " + juce::String(moved->value, 3));
        };
    }

    FakeControlBoard board;
    // These two are other names for the board's own members, so clearing moves here clears what
    // the board has noted. The board is declared first because they bind to it.
    std::vector<Move>& moves = board.moves;
    std::map<juce::String, double>& positions = board.positions;
    ExpressionEqLink link;
    // Indexed by ManualType: upper and lower start with default options, and the pedal has none at
    // all, which the handlers have to accept.
    std::optional<ConsoleMidiHandlers::PresetKeyOptions> presetOptions[3] { ConsoleMidiHandlers::PresetKeyOptions {},
                                                                           ConsoleMidiHandlers::PresetKeyOptions {},
                                                                           std::nullopt };
    std::vector<std::pair<int, int>> presses;
    bool leslieMode = false;
    juce::MidiKeyboardState states[3];
    std::mutex recordLock;
    juce::StringArray recorded, recordedMoves;
};

// A running engine (the test ALSA device), whose cached values show what the
// handlers sent.
class Learned : public ::testing::Test {
protected:
    Learned() { EXPECT_TRUE(engine.initialize(48000, 256, "test output")); }

    void apply(const char* id, float value)
    {
        // Only the moves and records are cleared. Engine values and board positions carry over
        // from one call to the next, and the tests of the curve and of the linked bands depend on
        // that.
        console.moves.clear();
        console.recorded.clear();
        handlers.updateUIFromMidi(id, value);
        EXPECT_TRUE(console.moves.empty()) << "posted, not done at once";
        pumpMessages();
    }

    // The order of these members matters: the audio device must exist before the constructor
    // starts the engine and must outlast it, the handlers take the engine's address, and the
    // console fills in the handlers.
    TestAudioDevice audio;
    Engine engine;
    ConsoleMidiHandlers handlers { &engine };
    FakeConsole console { handlers };
};

// A value is scaled to its control's range: 0.5 puts a drawbar at 0.5 * 8 = 4 and a knob of 0 to
// 127 at 63.5. The vibrato type runs from 0 to 5 and is cut, not rounded: 0.39 * 5 = 1.95 gives 1.
// Exactly one half leaves a switch off, as vibLower shows, and 0.6 turns vibUpper on.
TEST_F(Learned, ValuesMoveTheirControlAndTheEngine)
{
    ASSERT_TRUE(engine.isRunning());
    // The leslie rows sit on the edges of three ranges: 42 / 127 is still slow, 43 and 85 are
    // stop, and 86 is fast. The switch's positions do not follow that order: stop is 0, slow is 1
    // and fast is 2.
    const struct {
        const char* id;
        float value;
        // An empty list means that no control on the console moves. The engine may still be sent
        // the value: upperDrawbar9 moves nothing, yet it sets the last drawbar, number 8.
        std::vector<Move> moves;
        std::function<bool(const Engine&)> sent;
    } cases[] = {
        { "upperDrawbar3", 0.5f, { { "upperDrawbar3", 4.0 } }, [](const Engine& e) { return e.getDrawbar(Manual::Upper, 3) == 0.5f; } },
        { "lowerDrawbar8", 1.0f, { { "lowerDrawbar8", 8.0 } }, [](const Engine& e) { return e.getDrawbar(Manual::Lower, 8) == 1.0f; } },
        { "pedalDrawbar2", 0.25f, { { "pedalDrawbar2", 2.0 } }, [](const Engine& e) { return e.getDrawbar(Manual::Pedal, 2) == 0.25f; } },
        // Learned mappings may name a drawbar without its digits, or with a leading zero.
        { "lowerDrawbar", 0.75f, { { "lowerDrawbar0", 6.0 } }, [](const Engine& e) { return e.getDrawbar(Manual::Lower, 0) == 0.75f; } },
        { "upperDrawbar01", 0.25f, { { "upperDrawbar1", 2.0 } }, [](const Engine& e) { return e.getDrawbar(Manual::Upper, 1) == 0.25f; } },
        { "upperDrawbar9", 0.5f, {}, [](const Engine& e) { return e.getDrawbar(Manual::Upper, 8) == 0.5f; } },
        { "pedalDrawbar3", 0.5f, {}, [](const Engine&) { return true; } },
        { "percOnOff", 1.0f, { { "percOnOff", 1.0 } }, [](const Engine& e) { return e.getPercussionEnabled(); } },
        { "percVol", 0.0f, { { "percVol", 0.0 } }, [](const Engine& e) { return e.getPercussionVolume() == Engine::PercVolume::Soft; } },
        { "percVol", 0.9f, { { "percVol", 1.0 } }, [](const Engine& e) { return e.getPercussionVolume() == Engine::PercVolume::Normal; } },
        { "percDecay", 1.0f, { { "percDecay", 1.0 } }, [](const Engine& e) { return e.getPercussionDecay() == Engine::PercDecay::Fast; } },
        { "percHarm", 1.0f, { { "percHarm", 1.0 } }, [](const Engine& e) { return e.getPercussionHarmonic() == Engine::PercHarm::Third; } },
        { "vibUpper", 0.6f, { { "vibUpper", 1.0 } }, [](const Engine& e) { return e.getVibratoUpper(); } },
        { "vibLower", 0.5f, { { "vibLower", 0.0 } }, [](const Engine& e) { return !e.getVibratoLower(); } },
        { "vibratoType", 1.0f, { { "vibratoType", 5.0 } }, [](const Engine& e) { return e.getVibratoType() == 5; } },
        { "vibratoType", 0.39f, { { "vibratoType", 1.0 } }, [](const Engine& e) { return e.getVibratoType() == 1; } },
        { "keyclick", 0.25f, { { "keyclick", 31.75 } }, [](const Engine& e) { return e.getKeyclickLevel() == 0.25f; } },
        { "reverb", 1.0f, { { "reverb", 127.0 } }, [](const Engine& e) { return e.getReverb() == 1.0f; } },
        { "expression", 0.5f, { { "expression", 63.5 } }, [](const Engine& e) { return e.getExpression() == 0.5f; } },
        // What the rotary switch records (0 slow, 64 stop, 127 fast) comes back as it was.
        { "leslie", 42 / 127.0f, { { "leslie", 1.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Slow; } },
        { "leslie", 43 / 127.0f, { { "leslie", 0.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
        { "leslie", 85 / 127.0f, { { "leslie", 0.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
        { "leslie", 86 / 127.0f, { { "leslie", 2.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Fast; } },
        { "leslie", 64 / 127.0f, { { "leslie", 0.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
        { "leslie", 0.0f, { { "leslie", 1.0 } }, [](const Engine& e) { return e.getRotarySpeed() == Engine::RotarySpeed::Slow; } },
        // Equaliser knobs move, and their own handlers send the band.
        { "eqHigh", 0.5f, { { "eqHigh", 63.5 } }, [](const Engine& e) { return e.getEQHigh() == 5.0f; } },
        { "somethingElse", 1.0f, {}, [](const Engine&) { return true; } },
    };
    // All rows share one engine and run in order, so each starts from what the rows before it
    // left: percVol goes to soft and then back to normal.
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.id) + " " + juce::String(c.value));
        apply(c.id, c.value);
        EXPECT_EQ(console.moves, received(c.moves));
        EXPECT_TRUE(c.sent(engine));
        EXPECT_TRUE(console.recorded.isEmpty()) << "the message that carried it is recorded as it came";
    }
}

TEST_F(Learned, TheCurveKnobSetsKAtOnceAndTheExpressionFollows)
{
    // The pedal's position has to be on the board first, because turning the knob sends the
    // expression again from there. 63.5 / 127 is 0.5 and the knob at 127 means k = 1.5, so the
    // engine gets 0.5 to the power e^-1.5 = 0.223, about 0.857.
    console.positions["expression"] = 63.5;
    apply("expressionCurve", 1.0f);
    EXPECT_EQ(console.moves, received({ { "expressionCurve", 127.0 } }));
    EXPECT_FLOAT_EQ(engine.getExpression(), std::pow(0.5f, std::exp(-1.5f)));

    // The knob is still at 127 on the board, so a new pedal value is bent by the same curve: 0.25
    // arrives as about 0.734.
    apply("expression", 0.25f);
    EXPECT_FLOAT_EQ(engine.getExpression(), std::pow(0.25f, std::exp(-1.5f)));
}

TEST_F(Learned, WithoutAConsoleToReadTheCurveIsStraight)
{
    // A null board has to be accepted. With no knob to read, the exponent is 1 and 0.5 arrives as
    // 0.5, where a knob at full would make it 0.857.
    handlers.board = nullptr;
    apply("expression", 0.5f);
    EXPECT_EQ(engine.getExpression(), 0.5f);
}

TEST_F(Learned, ExpressionMovesTheLinkedBands)
{
    // The two switches link the high and the mid band, and the lower and upper limit of each
    // follow. At half expression high gets 2 + 0.5 * 6 = 5 and mid gets 0 + 0.5 * 10 = 5, and a
    // band value of 5 out of 10 puts its knob at 63.5.
    console.link = { true, true, 2.0f, 8.0f, 0.0f, 10.0f };
    apply("expression", 0.5f);
    EXPECT_FLOAT_EQ(engine.getEQHigh(), 5.0f);
    EXPECT_FLOAT_EQ(engine.getEQMid(), 5.0f);
    EXPECT_EQ(console.moves, received({ { "expression", 63.5 }, { "eqHigh", 63.5 }, { "eqMid", 63.5 } }));

    // Without the clamp, full expression would send 20 to the high band. Mid is no longer linked,
    // so it keeps the 5 of the first half and its knob gets no move.
    console.link = { true, false, 8.0f, 20.0f, 0.0f, 10.0f };  // limits beyond the band are held to 0..10
    apply("expression", 1.0f);
    EXPECT_FLOAT_EQ(engine.getEQHigh(), 10.0f);
    EXPECT_FLOAT_EQ(engine.getEQMid(), 5.0f);
    EXPECT_EQ(console.moves, received({ { "expression", 127.0 }, { "eqHigh", 127.0 } }));
}

TEST_F(Learned, ARecordedExpressionLeavesTheLinkedBands)
{
    // The same link moves both bands for a live value. Here they have to stay at the 5.0 the
    // engine starts with, while the expression itself still goes through the curve, and its own
    // control is the one that moves, to 0.25 * 127 = 31.75.
    console.link = { true, true, 2.0f, 8.0f, 0.0f, 10.0f };
    console.positions["expressionCurve"] = 127.0;  // k = 1.5
    console.moves.clear();
    handlers.updateUIFromRecording("expression", 0.25f);
    EXPECT_TRUE(console.moves.empty()) << "posted, not done at once";
    pumpMessages();
    EXPECT_FLOAT_EQ(engine.getExpression(), std::pow(0.25f, std::exp(-1.5f)));
    EXPECT_FLOAT_EQ(engine.getEQHigh(), 5.0f);
    EXPECT_FLOAT_EQ(engine.getEQMid(), 5.0f);
    EXPECT_EQ(console.moves, (std::vector<Move> { { "expression", 31.75 } }));
    // Every other control moves as a learned value moves it.
    handlers.updateUIFromRecording("upperDrawbar3", 0.5f);
    pumpMessages();
    EXPECT_EQ(engine.getDrawbar(Manual::Upper, 3), 0.5f);
}

TEST(LearnedStopped, ControlsMoveButNothingIsSentOrRecorded)
{
    // With no audio device and no call to initialize, the getters below must still give the
    // starting values: percussion off and the drawbar at 0.5, although 1.0 was asked for both.
    Engine engine;  // no engine instance: not running
    ConsoleMidiHandlers handlers { &engine };
    FakeConsole console { handlers };
    console.link = { true, true, 2.0f, 8.0f, 0.0f, 10.0f };
    for (const char* id : { "upperDrawbar0", "percOnOff", "leslie", "expression", "vibratoType" })
        handlers.updateUIFromMidi(id, 1.0f);
    pumpMessages();
    // The moves come in the order of the calls. Both bands are linked, but on a stopped engine the
    // expression does not carry their knobs along.
    EXPECT_EQ(console.moves, received({ { "upperDrawbar0", 8.0 }, { "percOnOff", 1.0 }, { "leslie", 2.0 },
                                        { "expression", 127.0 }, { "vibratoType", 5.0 } }));
    EXPECT_TRUE(console.recorded.isEmpty());
    EXPECT_FALSE(engine.getPercussionEnabled());
    EXPECT_EQ(engine.getDrawbar(Manual::Upper, 0), 0.5f);

    // A null engine is accepted too: the control moves and there is nothing to send to.
    ConsoleMidiHandlers noEngine { nullptr };
    FakeConsole other { noEngine };
    noEngine.updateUIFromMidi("reverb", 1.0f);
    pumpMessages();
    EXPECT_EQ(other.moves, received({ { "reverb", 127.0 } }));
}

TEST(ConsoleHandlers, PostedWorkDoesNothingOnceTheHandlersAreGone)
{
    // The board outlives the handlers, so a move made too late would show up in it. Both calls
    // below are queued inside the inner scope and pumped only after the handlers are destroyed.
    FakeControlBoard board;
    {
        ConsoleMidiHandlers handlers { nullptr };
        handlers.board = &board;
        handlers.updateUIFromMidi("reverb", 1.0f);
        handlers.mirrorKeyboardNote(0, 60, 100);
    }
    pumpMessages();
    EXPECT_TRUE(board.moves.empty());
}

// The MIDI side wired as the console wires it, on the stopped engine of the rig.
class Road : public ::testing::Test {
protected:
    Road()
    {
        handlers.attach(*rig.input, rig.learn, rig.notes);
        // The inputs are chosen by number further down, and 0 and 1 are these two devices in the
        // order they were plugged, so plugging comes first.
        rig.devices.plug("Keys 61", "20:0");
        rig.devices.plug("Pedal Board", "24:0");
        rig.input->setAutoDetectEnabled(false);
        rig.input->setMidiInputs({ 0, 1 });
        for (int m = 0; m < 3; ++m) {
            lit[m].manual = m;
            console.states[m].addListener(&lit[m]);
        }
    }
    ~Road() override
    {
        // Members are destroyed in reverse order, which would take the console and the handlers
        // away while the rig's input could still call them. Resetting the input first closes that
        // gap.
        rig.input.reset();  // as the console does first: no MIDI after this
        // The lights are destroyed before the keyboard states that hold pointers to them, so they
        // have to be taken off here.
        for (int m = 0; m < 3; ++m)
            console.states[m].removeListener(&lit[m]);
    }
    void send(const char* identifier, const juce::MidiMessage& m)
    {
        // A failed ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(rig.devices.send(identifier, m));
        pumpMessages();
    }

    // Counts the key lightings each state reports, by channel.
    struct Lights : juce::MidiKeyboardState::Listener {
        int manual = 0;
        std::vector<std::tuple<int, int, int>> ons, offs;  // manual, channel, note
        void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override
        {
            ons.push_back({ manual, channel, note });
        }
        void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override
        {
            offs.push_back({ manual, channel, note });
        }
    };
    // Joined manual by manual, not in the order the keys were lit.
    std::vector<std::tuple<int, int, int>> allOns() const
    {
        std::vector<std::tuple<int, int, int>> all;
        for (const auto& l : lit)
            all.insert(all.end(), l.ons.begin(), l.ons.end());
        return all;
    }

    MidiRig rig;
    ConsoleMidiHandlers handlers { &rig.engine };
    FakeConsole console { handlers };
    Lights lit[3];
};

TEST_F(Road, EachRoutedNoteSoundsOnceAndLightsItsKeyOnce)
{
    // Two keyboards: the first split on channel 1, the pedal board on
    // channel 2 from its own device, an octave down.
    rig.setRules(rule(1, 0, "", 60, 96), rule(1, 1, "", 36, 59), rule(2, -1, "pedal", 24, 49));
    // Keys are lit on a channel of their own, apart from the one played. Lighting a key must not
    // sound its note a second time, and the exact list of drained words would show it if it did.
    const int mirror = ConsoleMidiHandlers::mirroredNoteChannel;
    // A rule's range is tested on the note as received and the octaves are added afterwards: 48
    // lies within 36 to 59 and sounds as 60 on the lower manual, and the pedal's 36 sounds as 24.
    // The fourth message has the pedal's channel but comes from the wrong device, and the fifth
    // lies below both ranges of channel 1.
    const struct {
        const char* device;
        juce::MidiMessage message;
        std::vector<uint32_t> words;
        std::vector<std::tuple<int, int, int>> lit;
    } cases[] = {
        { "20:0", juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100), { noteOnWord(0, 64, 100) }, { { 0, mirror, 64 } } },
        { "20:0", juce::MidiMessage::noteOn(1, 48, (juce::uint8) 90), { noteOnWord(1, 60, 90) }, { { 1, mirror, 60 } } },
        { "24:0", juce::MidiMessage::noteOn(2, 36, (juce::uint8) 80), { noteOnWord(2, 24, 80) }, { { 2, mirror, 24 } } },
        { "20:0", juce::MidiMessage::noteOn(2, 36, (juce::uint8) 80), {}, {} },
        { "20:0", juce::MidiMessage::noteOn(1, 30, (juce::uint8) 80), {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.getDescription());
        for (auto& l : lit)
            l.ons.clear();
        send(c.device, c.message);
        EXPECT_EQ(rig.drain(), c.words);
        EXPECT_EQ(allOns(), c.lit);
    }

    // A chord: every note sounds, none is thinned.
    for (auto& l : lit)
        l.ons.clear();
    // All three are sent before a single pump, so they wait together; merging the waiting notes
    // into one would lose part of the chord.
    for (int note : { 72, 76, 79 })
        ASSERT_TRUE(rig.devices.send("20:0", juce::MidiMessage::noteOn(1, note, (juce::uint8) 100)));
    pumpMessages();
    EXPECT_EQ(rig.drain().size(), 3u);
    EXPECT_EQ(allOns().size(), 3u);
}

// A key lit before learning began goes dark when its note-off is the
// message learned, and so does one whose note-off moves a control.
TEST_F(Road, ANoteOffTheLearnManagerTakesStillUnlightsItsKey)
{
    const int mirror = ConsoleMidiHandlers::mirroredNoteChannel;
    send("20:0", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    ASSERT_TRUE(console.states[0].isNoteOn(mirror, 60));
    // From here the next message is taken for the mapping, and that is the release of the lit key.
    // If taking it ended its handling, the key would stay lit.
    rig.learn.startLearning("percOnOff");
    send("20:0", juce::MidiMessage::noteOff(1, 60));
    const auto learned = rig.learn.getMapping("percOnOff");
    ASSERT_TRUE(learned.has_value());
    EXPECT_EQ(learned->messageType, static_cast<int>(MidiMessageType::NoteOff));
    EXPECT_FALSE(console.states[0].isNoteOn(mirror, 60)) << "learned";

    // The mapping is for note-offs, so this note-on still plays and lights its key. The release
    // after it now moves percOnOff and has to darken the key as well.
    send("20:0", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    ASSERT_TRUE(console.states[0].isNoteOn(mirror, 60));
    send("20:0", juce::MidiMessage::noteOff(1, 60));
    EXPECT_FALSE(console.states[0].isNoteOn(mirror, 60)) << "mapped";
}

TEST_F(Road, AHeldNoteAndItsKeyAreReleasedWhereTheyWereStruck)
{
    send("20:0", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    EXPECT_TRUE(console.states[0].isNoteOn(ConsoleMidiHandlers::mirroredNoteChannel, 60));
    // The rule now raises notes by an octave while 60 is still held. Routed by the new rule, the
    // release would go to 72 and leave 60 sounding, so it has to follow the route its note-on
    // took.
    rig.routing.setConfig(ManualType::Upper, rule(1, 1, "", 36, 97));
    send("20:0", juce::MidiMessage::noteOff(1, 60));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 60, 100), noteOffWord(0, 60) }));
    // The mask 0xffff covers all sixteen channels, so neither the old key nor the one an octave up
    // may be lit on any of them.
    EXPECT_FALSE(console.states[0].isNoteOnForChannels(0xffff, 60));
    EXPECT_FALSE(console.states[0].isNoteOnForChannels(0xffff, 72));
}

// Every message is recorded as it came, learned or not, and each note once:
// as played where a division takes it, else as received.
TEST_F(Road, EveryMessageIsRecordedOnceAndNotesAsPlayed)
{
    using M = juce::MidiMessage;
    rig.setRules(rule(1, 1, "", 36, 97), rule(2, 0, "", 36, 97), rule(3, 0, "", 24, 49));
    rig.learn.createDefaultMappings();
    // Mappings count channels from 0 and messages count them from 1: channel 2 with controller 7
    // on the next line answers to controllerEvent(3, 7, ...).
    rig.learn.createMapping("eqLow", MidiMessageType::ControlChange, 0, 14);
    rig.learn.createMapping("reverb", MidiMessageType::ControlChange, 2, 7);
    const M sent[] = {
        M::noteOn(1, 60, (juce::uint8) 100),
        M::controllerEvent(1, 64, 127),  // sustain: learned by nothing
        M::noteOff(1, 60),
        M::controllerEvent(1, 91, 64),  // the reverb's default, which its learned mapping replaced
        M::controllerEvent(3, 7, 100),  // learned to the reverb
        M::controllerEvent(5, 7, 30),   // a channel no manual plays
        M::controllerEvent(1, 14, 90),
        M::programChange(1, 5),
        M::pitchWheel(1, 9000),
        M::controllerEvent(1, 64, 0),
        M::noteOn(5, 61, (juce::uint8) 70),  // no manual takes these
        M::noteOn(1, 30, (juce::uint8) 71),
        M::noteOn(1, 100, (juce::uint8) 0),
        M::noteOff(5, 61, (juce::uint8) 33),
    };
    for (const auto& m : sent)
        send("20:0", m);
    // Only messages 0 and 2 fall within a division, where 60 is raised an octave and recorded as
    // 72. The others, including the notes outside every range, are expected exactly as sent, so
    // the loop starts at 1 and replaces entry 2.
    juce::StringArray expected { M::noteOn(1, 72, (juce::uint8) 100).getDescription() };
    for (size_t i = 1; i < std::size(sent); ++i)
        expected.add(i == 2 ? M::noteOff(1, 72).getDescription() : sent[i].getDescription());
    EXPECT_EQ(console.recorded, expected);
    EXPECT_EQ(console.moves, received({ { "reverb", 100.0 }, { "eqLow", 90.0 } }));
    // Each received controller with what it moved as it came.
    juce::StringArray moves;
    // The value is recorded as a fraction, 100 / 127 = 0.787, while the control itself moves to
    // 100.
    moves.add(sent[4].getDescription() + " moved reverb " + juce::String(100 / 127.0f, 3));
    moves.add(sent[6].getDescription() + " moved eqLow " + juce::String(90 / 127.0f, 3));
    EXPECT_EQ(console.recordedMoves, moves);
}

TEST_F(Road, NotesAndProgrammeChangesPressPresetKeys)
{
    // Upper on its own channel (0), lower listening on channel 4 (0-based 3).
    console.presetOptions[0] = ConsoleMidiHandlers::PresetKeyOptions { true, -1, 24, 35, true };
    // Here the lower manual's preset keys listen on a channel other than the one it plays on, so
    // note 29 on channel 2 below presses nothing.
    console.presetOptions[1] = ConsoleMidiHandlers::PresetKeyOptions { true, 3, 48, 70, true };
    // The key is the note less noteMin, from 0 to 11: 29 - 24 = 5 and 59 - 48 = 11, while 60 gives
    // 12 and is refused although noteMax is 70. A programme presses the key one above its number,
    // so 0 gives key 1, 8 gives key 9, and 9 gives none.
    const struct {
        juce::MidiMessage message;
        std::vector<std::pair<int, int>> presses;
    } cases[] = {
        { juce::MidiMessage::noteOn(1, 29, (juce::uint8) 100), { { 0, 5 } } },
        { juce::MidiMessage::noteOn(1, 36, (juce::uint8) 100), {} },  // beyond noteMax
        { juce::MidiMessage::noteOn(1, 24, (juce::uint8) 0), {} },    // a note-off
        { juce::MidiMessage::noteOn(4, 59, (juce::uint8) 1), { { 1, 11 } } },
        { juce::MidiMessage::noteOn(4, 60, (juce::uint8) 1), {} },  // 12 above noteMin: no key
        { juce::MidiMessage::noteOn(2, 29, (juce::uint8) 100), {} },
        { juce::MidiMessage::programChange(1, 0), { { 0, 1 } } },
        { juce::MidiMessage::programChange(4, 8), { { 1, 9 } } },
        { juce::MidiMessage::programChange(1, 9), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.getDescription());
        console.presses.clear();
        send("20:0", c.message);
        EXPECT_EQ(console.presses, c.presses);
    }
    // The two messages below pressed keys 5 and 1 earlier, so silence now can only come from these
    // switches.
    console.presetOptions[0]->receiveMidiNotes = false;
    console.presetOptions[0]->receiveProgramChange = false;
    console.presses.clear();
    send("20:0", juce::MidiMessage::noteOn(1, 29, (juce::uint8) 100));
    send("20:0", juce::MidiMessage::programChange(1, 0));
    EXPECT_TRUE(console.presses.empty());
}

TEST_F(Road, ProgrammeChangesSetTheRotarySwitchInItsMode)
{
    send("20:0", juce::MidiMessage::programChange(1, 53));
    EXPECT_TRUE(console.moves.empty()) << "the mode is off";
    console.leslieMode = true;
    // The three programmes give the switch's positions in turn: 52 is stop, 53 slow and 54 fast.
    const std::pair<int, double> programmes[] = { { 52, 0.0 }, { 53, 1.0 }, { 54, 2.0 } };
    for (const auto& [programme, position] : programmes) {
        console.moves.clear();
        send("20:0", juce::MidiMessage::programChange(1, programme));
        EXPECT_EQ(console.moves, received({ { "leslie", position } }));
    }
    console.moves.clear();
    // The mode is still on here. Neither a known programme on another channel nor 55, one past the
    // last, may move the switch.
    send("20:0", juce::MidiMessage::programChange(2, 53));
    send("20:0", juce::MidiMessage::programChange(1, 55));
    EXPECT_TRUE(console.moves.empty());
}

// A programme change the engine's programmes take has the console send its
// controls again, once for a burst; one no division takes, not at all.
TEST_F(Road, ProgrammeChangesADivisionTakesSendTheControlsAgainOnce)
{
    int resends = 0;
    handlers.sendEveryControl = [&] { ++resends; };
    // All three wait for the same pump, so the request to send the controls again has to be merged
    // into one.
    for (int program : { 1, 2, 3 })
        ASSERT_TRUE(rig.devices.send("20:0", juce::MidiMessage::programChange(1, program)));
    pumpMessages();
    EXPECT_EQ(resends, 1);
    send("20:0", juce::MidiMessage::programChange(2, 9));
    EXPECT_EQ(resends, 2);
    // The count is never cleared, so the 2 below means that this message added nothing.
    send("20:0", juce::MidiMessage::programChange(7, 9));
    EXPECT_EQ(resends, 2);
}

TEST_F(Road, PlayedBackNotesSoundThroughTheKeyboardState)
{
    // On a channel of its own: playback holds its notes apart from the mouse.
    const int playback = UIKeyboardNoteHandler::playbackChannel;
    handlers.updateKeyboardFromMidi(2, 40, 100);
    pumpMessages();
    EXPECT_TRUE(console.states[2].isNoteOn(playback, 40));
    // Velocity 0 releases the key. Manuals 3 and -1 lie outside the three there are and have to be
    // dropped before they are used as an index.
    handlers.updateKeyboardFromMidi(2, 40, 0);
    handlers.updateKeyboardFromMidi(3, 41, 100);
    handlers.updateKeyboardFromMidi(-1, 41, 100);
    pumpMessages();
    EXPECT_FALSE(console.states[2].isNoteOn(playback, 40));
    EXPECT_EQ(lit[2].ons, (std::vector<std::tuple<int, int, int>> { { 2, playback, 40 } }));
    EXPECT_EQ(lit[2].offs, (std::vector<std::tuple<int, int, int>> { { 2, playback, 40 } }));
    EXPECT_TRUE(lit[0].ons.empty() && lit[1].ons.empty());
}

} // namespace
