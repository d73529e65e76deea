// The MIDI driver's threads against the message thread: two inputs play
// notes and controllers while the message thread edits the routing and the
// mappings and runs what was posted; then the console goes while they still
// play. Built for the ThreadSanitizer pass too.
#include "midi/ConsoleMidiHandlers.h"
#include "midi/MidiLearnController.h"

#include "FakeControlBoard.h"
#include "MidiRig.h"

#include <atomic>
#include <map>
#include <thread>

namespace {

// What the console owns of the MIDI side, destroyed in its order: the
// inputs first.
struct MidiConsole {
    MidiConsole(CorvantheAudioEngine& engine, TestMidiDevices& devices, Scheduler& scheduler)
        : notes(&engine), input(std::make_unique<MidiInputManager>(learn, engine, notes, devices, scheduler)),
          handlers(&engine)
    {
        input->setManualConfigManager(&routing);
        handlers.getKeyboardState = [this](ManualType m) { return &states[static_cast<int>(m)]; };
        handlers.board = &board;
        handlers.recordEvent = [this](const juce::MidiMessage&) { recorded.fetch_add(1, std::memory_order_relaxed); };
        handlers.recordReceived = [this](const juce::MidiMessage&, const auto&) {
            recorded.fetch_add(1, std::memory_order_relaxed);
        };
        handlers.attach(*input, learn, notes);
        controller.attach();
        controller.setInputManager(input.get());
        learn.createDefaultMappings();
        input->setAutoDetectEnabled(false);
        input->setMidiInputs({ 0, 1 });
    }
    ~MidiConsole() { input.reset(); }

    ManualConfigManager routing;
    MidiLearnManager learn;
    NoteHolders notes;
    std::unique_ptr<MidiInputManager> input;
    MidiLearnComponent overlay;
    MidiLearnController controller { learn, overlay };
    ConsoleMidiHandlers handlers;
    juce::MidiKeyboardState states[3];
    FakeControlBoard board;
    std::atomic<int> recorded { 0 };
};

TEST(MidiThreads, PlayingWhileTheRoutingAndMappingsChangeLeavesNoNoteHeld)
{
    TestAudioDevice audio;
    CorvantheAudioEngine engine;
    ASSERT_TRUE(engine.initialize(48000, 256, "test output"));
    engine.stop();  // the test drains the ring itself
    TestMidiDevices devices;
    devices.plug("Keys", "20:0");
    devices.plug("Pedals", "24:0");
    ManualScheduler scheduler;
    auto console = std::make_unique<MidiConsole>(engine, devices, scheduler);

    // Note-on, note-off, state: the engine's keys as the drained words leave them.
    std::map<std::pair<int, int>, bool> held;
    auto drain = [&] {
        for (const uint32_t w : drainRing(engine.getEngineHandle())) {
            const auto kind = w & 0xFF;
            if (kind == eventNoteOn || kind == eventNoteOff)
                held[{ static_cast<int>((w >> 8) & 0x0F), static_cast<int>((w >> 16) & 0x7F) }] = kind == eventNoteOn;
        }
    };

    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 }, edits { 0 };
    auto player = [&](const char* identifier, int channel, int firstNote) {
        for (int round = 0; !stop.load(); ++round) {
            const int note = firstNote + round % 24;
            // Paced by the edits, so both go on together, and by the ring, so
            // no word is dropped while the test drains it.
            while ((rounds.load() > 10 * edits.load() || ringFill(engine.getEngineHandle()) > 1024) && !stop.load())
                std::this_thread::yield();
            devices.send(identifier, juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(1 + round % 127)));
            devices.send(identifier, juce::MidiMessage::controllerEvent(channel, 70 + round % 9, round % 128));
            devices.send(identifier, juce::MidiMessage::controllerEvent(1, 7, round % 128));
            devices.send(identifier, juce::MidiMessage::noteOff(channel, note));
            rounds.fetch_add(1);
        }
    };
    auto expectNothingHeld = [&](const char* when) {
        for (const auto& [key, on] : held)
            EXPECT_FALSE(on) << when << ": channel " << key.first << " note " << key.second << " is still held";
    };

    std::thread keys(player, "20:0", 1, 48);
    std::thread pedals(player, "24:0", 3, 24);
    for (int edit = 0; edit < 300; edits = ++edit) {
        const int t = edit % 3 - 1;
        console->routing.setConfig(ManualType::Upper, rule(1 + edit % 2, t, "", 36, 97));
        console->routing.setConfig(ManualType::Pedal, rule(3, -t, edit % 4 == 0 ? "keys" : "", 24, 49));
        if (edit % 2 == 0)
            console->learn.createMapping("reverb", MidiMessageType::ControlChange, 0, 7);
        else
            console->learn.removeMapping("reverb");
        console->learn.setMappingInverted("upperDrawbar0", edit % 3 == 0);
        console->input->invertAllCC = edit % 5 == 0;
        if (edit % 50 == 0)
            console->learn.startLearning("expression");
        pumpMessages();
        drain();
    }
    stop = true;
    keys.join();
    pedals.join();
    drain();
    expectNothingHeld("every note-off played");

    // The console goes while the inputs still play; what they hold is released.
    stop = false;
    std::thread moreKeys(player, "20:0", 1, 48);
    std::thread morePedals(player, "24:0", 3, 24);
    edits = 1000000;
    const int before = rounds.load();
    while (rounds.load() < before + 1000)
        drain();
    console.reset();
    stop = true;
    moreKeys.join();
    morePedals.join();
    pumpMessages();
    drain();
    expectNothingHeld("console gone");
    EXPECT_FALSE(devices.send("20:0", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 1)));
}

} // namespace
