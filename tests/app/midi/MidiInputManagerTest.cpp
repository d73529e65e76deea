#include "MidiRig.h"

#include <future>

namespace {

using juce::MidiMessage;

struct Note {
    int channel, note, velocity;
    bool operator==(const Note&) const = default;
};

MidiMessage on(int channel, int note, int velocity = 100)
{
    return MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity));
}
MidiMessage off(int channel, int note) { return MidiMessage::noteOff(channel, note); }

// The rig with every callback written down; the learn manager has no
// mapping, so each routed note comes back as an unmapped note.
class Input : public ::testing::Test {
protected:
    Input()
    {
        rig.learn.onUnmappedNote = [this](int ch, int note, int vel) { learned.push_back({ ch, note, vel }); };
        rig.learn.onValue = [this](const juce::String& id, float v) { values.push_back({ id, v }); };
        rig.input->onNoteOn = [this](int ch, int note, int vel) { noteOns.push_back({ ch, note, vel }); };
        rig.input->onRawMidi = [this](const MidiMessage& m) { raw.add(m.getDescription()); };
        rig.input->onProgramChange = [this](int ch, int p) { programmes.push_back({ ch, p, 1 }); };
        rig.input->onLeslieProgramChange = [this](int ch, int p) { programmes.push_back({ ch, p, 2 }); };
        rig.input->onDeviceConnected = [this](const juce::String& name) { connected.add(name); };
        rig.devices.plug("Keys 61", "20:0");
        rig.devices.plug("Pedal Board", "24:0");
        rig.input->setAutoDetectEnabled(false);
        rig.input->setMidiInputs({ 0, 1 });
    }
    void send(const char* identifier, const MidiMessage& m) { ASSERT_TRUE(rig.devices.send(identifier, m)); }
    void clear()
    {
        rig.drain();
        learned.clear();
        noteOns.clear();
        values.clear();
    }

    std::vector<Note> learned, noteOns, programmes;
    std::vector<std::pair<juce::String, float>> values;
    juce::StringArray raw, connected;
    MidiRig rig;  // last: closing its inputs releases notes into the lists above
};

TEST_F(Input, RoutingTableThroughTheProcessingCore)
{
    // Two keyboards: the first split on channel 1 (lower half an octave up),
    // the pedal board on channel 2, taken only from its own device.
    rig.setRules(rule(1, 0, "", 60, 96), rule(1, 1, "", 36, 59), rule(2, -1, "pedal", 24, 49));
    const struct {
        const char* name;
        const char* device;
        MidiMessage message;
        std::vector<uint32_t> words;
        std::vector<Note> learned;  // the copy the learn manager gets: division + 1 as channel, played note
    } cases[] = {
        { "upper half", "20:0", on(1, 64), { noteOnWord(0, 64, 100) }, { { 0, 64, 100 } } },
        { "split point", "20:0", on(1, 60, 90), { noteOnWord(0, 60, 90) }, { { 0, 60, 90 } } },
        { "lower half, an octave up", "20:0", on(1, 59, 80), { noteOnWord(1, 71, 80) }, { { 1, 71, 80 } } },
        { "lowest of the lower half", "20:0", on(1, 36), { noteOnWord(1, 48, 100) }, { { 1, 48, 100 } } },
        { "below both halves", "20:0", on(1, 35), {}, {} },
        { "above both halves", "20:0", on(1, 97), {}, {} },
        { "pedal, an octave down", "24:0", on(2, 36), { noteOnWord(2, 24, 100) }, { { 2, 24, 100 } } },
        { "pedal channel from the keys", "20:0", on(2, 36), {}, {} },
        { "pedal range top", "24:0", on(2, 49), { noteOnWord(2, 37, 100) }, { { 2, 37, 100 } } },
        { "beyond the pedal range", "24:0", on(2, 50), {}, {} },
        { "a channel nobody takes", "20:0", on(3, 64), {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        send(c.device, c.message);
        EXPECT_EQ(rig.drain(), c.words);
        EXPECT_EQ(learned, c.learned);
        // Reported before routing, as received, whether taken or not.
        EXPECT_EQ(noteOns, (std::vector<Note> { { c.message.getChannel() - 1, c.message.getNoteNumber(),
                                                  c.message.getVelocity() } }));
        send(c.device, off(c.message.getChannel(), c.message.getNoteNumber()));
        std::vector<uint32_t> releases;
        for (auto w : c.words)
            releases.push_back(noteOffWord(static_cast<int>((w >> 8) & 0x0F), static_cast<int>((w >> 16) & 0x7F)));
        EXPECT_EQ(rig.drain(), releases) << "the release matches the strike";
    }
}

TEST_F(Input, DeviceFilterIgnoresCaseAndAMessageWithoutDeviceNeedsAnEmptyFilter)
{
    rig.devices.plug("my PEDAL board", "28:0");
    rig.input->setMidiInputs({ 2 });
    rig.setRules(rule(1, 0, "", 36, 97), rule(2, 0, "", 36, 97), rule(2, 0, "Pedal", 24, 49));
    send("28:0", on(2, 40));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(1, 40, 100), noteOnWord(2, 40, 100) }));
    rig.input->handleIncomingMidiMessage(nullptr, on(2, 41));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(1, 41, 100) }));
}

TEST_F(Input, TransposeEdgesAndOverlappingRules)
{
    rig.setRules(rule(1, 1, "", 36, 97), rule(2, 0, "", 36, 97), rule(3, 0, "", 24, 49));
    send("20:0", on(1, 60));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 72, 100) }));

    // 60 + 72 lies above 127: nothing plays, nothing is released later.
    rig.setRules(rule(1, 6, "", 36, 97), rule(2, 0, "", 36, 97), rule(3, 0, "", 24, 49));
    clear();
    send("20:0", on(1, 61));
    send("20:0", off(1, 61));
    EXPECT_TRUE(rig.drain().empty());
    EXPECT_TRUE(learned.empty());
    EXPECT_EQ(noteOns, (std::vector<Note> { { 0, 61, 100 } }));

    rig.setRules(rule(1, 0, "", 36, 97), rule(1, 0, "", 36, 97), rule(3, 0, "", 24, 49));
    clear();
    send("20:0", on(1, 62));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 62, 100), noteOnWord(1, 62, 100) }));
    EXPECT_EQ(learned, (std::vector<Note> { { 0, 62, 100 }, { 1, 62, 100 } }));

    // A note-on with velocity 0 is a note-off, and no note-off is reported.
    clear();
    send("20:0", on(1, 62, 0));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOffWord(0, 62), noteOffWord(1, 62) }));
    EXPECT_TRUE(noteOns.empty());
}

TEST_F(Input, AHeldNoteIsReleasedWhereItWasStruckWhateverChanged)
{
    const struct {
        const char* name;
        ManualConfiguration upper;  // the routing after the note-on
    } changes[] = {
        { "transpose", rule(1, 1, "", 36, 97) },
        { "channel", rule(2, 0, "", 36, 97) },
        { "split", rule(1, 0, "", 70, 97) },
        { "device", rule(1, 0, "elsewhere", 36, 97) },
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        rig.setRules(rule(1, 0, "", 36, 97), rule(2, 0, "", 36, 97), rule(3, 0, "", 24, 49));
        clear();
        send("20:0", on(1, 60));
        rig.routing.setConfig(ManualType::Upper, c.upper);
        send("20:0", off(1, 60));
        EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 60, 100), noteOffWord(0, 60) }));
        EXPECT_EQ(learned, (std::vector<Note> { { 0, 60, 100 }, { 0, 60, 0 } })) << "the key lit is the key released";
    }

    // Struck again without a note-off, under a new transpose: the first
    // sound is released, the second stays until its note-off.
    rig.setRules(rule(1, 0, "", 36, 97), rule(2, 0, "", 36, 97), rule(3, 0, "", 24, 49));
    clear();
    send("20:0", on(1, 60));
    rig.routing.setConfig(ManualType::Upper, rule(1, 1, "", 36, 97));
    send("20:0", on(1, 60));
    send("20:0", off(1, 60));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 60, 100), noteOffWord(0, 60), noteOnWord(0, 72, 100),
                                                    noteOffWord(0, 72) }));
}

TEST_F(Input, NotesHeldWhenTheirInputClosesAreReleased)
{
    send("20:0", on(1, 60));
    send("24:0", on(3, 30));
    send("20:0", on(2, 50));
    clear();
    rig.input->setMidiInputs({ 1 });  // the keys close, the pedals reopen
    auto words = rig.drain();
    std::sort(words.begin(), words.end());
    std::vector<uint32_t> expected { noteOffWord(0, 60), noteOffWord(2, 30), noteOffWord(1, 50) };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(words, expected);
    rig.input->clearMidiInputs();
    EXPECT_TRUE(rig.drain().empty()) << "released once";
}

TEST_F(Input, WithoutRoutingChannelsOneToThreeAreTheDivisions)
{
    rig.input->setManualConfigManager(nullptr);
    for (int channel = 1; channel <= 4; ++channel)
        send("20:0", on(channel, 10 + channel));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 11, 100), noteOnWord(1, 12, 100),
                                                    noteOnWord(2, 13, 100) }));
    EXPECT_EQ(rig.input->getTargetManuals(2, "", 0), juce::Array<ManualType> { ManualType::Lower });
    EXPECT_EQ(rig.input->applyOctaveTranspose(130, 1), 130);
}

TEST_F(Input, ControllersReachTheLearnManagerInvertedOnce)
{
    rig.learn.addMapping({ "upperDrawbar0", 0, 0, 70, true });
    const struct {
        const char* name;
        bool invertAll;
        float expected;
    } cases[] = { { "mapping inverted", false, 27 / 127.0f }, { "and all inverted", true, 27 / 127.0f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        values.clear();
        rig.input->invertAllCC = c.invertAll;
        send("20:0", MidiMessage::controllerEvent(1, 70, 100));
        ASSERT_EQ(values.size(), 1u);
        EXPECT_FLOAT_EQ(values[0].second, c.expected);
    }
    rig.input->invertAllCC = false;
    rig.learn.setMappingInverted("upperDrawbar0", false);
    values.clear();
    send("20:0", MidiMessage::controllerEvent(1, 70, 100));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values[0].second, 100 / 127.0f);

    // The first controller mapping decides, whatever later ones say.
    rig.learn.addMapping({ "reverb", 0, 0, 70, true });
    values.clear();
    send("20:0", MidiMessage::controllerEvent(1, 70, 100));
    EXPECT_FLOAT_EQ(values.at(0).second, 100 / 127.0f);

    // Global inversion also reaches controllers without a mapping... and
    // controllers never reach the engine by themselves.
    rig.input->invertAllCC = true;
    rig.learn.addMapping({ "expression", 4, 0, 11, false });
    values.clear();
    send("20:0", MidiMessage::controllerEvent(5, 11, 27));
    EXPECT_FLOAT_EQ(values.at(0).second, 100 / 127.0f);
    EXPECT_TRUE(rig.drain().empty());
}

TEST_F(Input, ProgrammeChangesAndFilteredMessages)
{
    rig.learn.addMapping({ "leslie", 2, 3, 52, false });
    send("20:0", MidiMessage::programChange(3, 52));
    EXPECT_EQ(programmes, (std::vector<Note> { { 2, 52, 1 }, { 2, 52, 2 } }));
    EXPECT_TRUE(values.empty()) << "the pedal's range does not hold note 60, so no division takes it";

    rig.routing.setConfig(ManualType::Pedal, rule(3, 0, "", 24, 60));
    send("20:0", MidiMessage::programChange(3, 52));
    EXPECT_EQ(values.size(), 1u);

    raw.clear();
    for (auto m : { MidiMessage::midiClock(), MidiMessage::midiStart(), MidiMessage::midiStop(),
                    MidiMessage(0xfe) })
        send("20:0", m);
    EXPECT_TRUE(raw.isEmpty());
    send("20:0", MidiMessage::midiContinue());
    send("20:0", MidiMessage::pitchWheel(1, 100));
    EXPECT_EQ(raw.size(), 2);
}

TEST(InputScan, DevicesAppearVanishAndComeBack)
{
    MidiRig rig;
    juce::StringArray connected;
    rig.input->onDeviceConnected = [&](const juce::String& name) { connected.add(name); };
    rig.devices.plug("A", "20:0");
    rig.devices.plug("B", "24:0");
    rig.devices.plug("C", "28:0");

    // The first scan is due 1.5 seconds after creation; then the inputs open
    // 50, 200 and 350 ms after the scan.
    rig.scheduler.advance(1499);
    EXPECT_TRUE(rig.devices.getOpenIdentifiers().isEmpty());
    rig.scheduler.advance(1);
    const struct {
        int after;
        juce::StringArray open;
    } steps[] = { { 49, {} }, { 1, { "20:0" } }, { 149, { "20:0" } }, { 1, { "20:0", "24:0" } },
                  { 150, { "20:0", "24:0", "28:0" } } };
    for (const auto& s : steps) {
        rig.scheduler.advance(s.after);
        EXPECT_EQ(rig.devices.getOpenIdentifiers(), s.open) << "at " << rig.scheduler.getMillisecondCounter();
    }
    EXPECT_EQ(connected, (juce::StringArray { "A", "B", "C" }));
    EXPECT_TRUE(rig.devices.isStarted("28:0"));

    rig.input->detectAndOpenAllMidiDevices();
    pumpMessages();  // the scan's posted step
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getNumOpens(), 3) << "the same devices: nothing to do";

    // A vanishes with a key held: closed at the next scan, its note released.
    rig.devices.send("20:0", juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    rig.drain();
    rig.devices.unplug("20:0");
    rig.input->detectAndOpenAllMidiDevices();
    pumpMessages();  // the scan's posted step
    rig.scheduler.advance(0);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "24:0", "28:0" }));
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOffWord(0, 60) }));

    // Back under the same identifier: opened 50 ms after the scan, reported.
    rig.devices.plug("A", "20:0");
    rig.input->detectAndOpenAllMidiDevices();
    pumpMessages();  // the scan's posted step
    rig.scheduler.advance(49);
    EXPECT_FALSE(rig.devices.getOpenIdentifiers().contains("20:0"));
    rig.scheduler.advance(1);
    EXPECT_TRUE(rig.devices.getOpenIdentifiers().contains("20:0"));
    EXPECT_EQ(connected, (juce::StringArray { "A", "B", "C", "A" }));

    // Replugged under a new identifier: the dead input closes, the new one opens.
    rig.devices.unplug("24:0");
    rig.devices.plug("B", "32:0");
    rig.input->detectAndOpenAllMidiDevices();
    pumpMessages();  // the scan's posted step
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "28:0", "20:0", "32:0" }));
    EXPECT_EQ(rig.input->getActiveDeviceNames(), (juce::StringArray { "C", "A", "B" }));
}

TEST(InputScan, TwoDevicesOfOneNameAndAFailedOpen)
{
    MidiRig rig;
    rig.devices.plug("Twin", "20:0");
    rig.devices.plug("Twin", "24:0");
    rig.devices.plug("Stubborn", "28:0");
    rig.devices.setOpenFails("28:0", true);
    rig.input->setAutoDetectEnabled(true);
    pumpMessages();
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "20:0" }));

    // The next scan tries again what did not open.
    rig.devices.setOpenFails("28:0", false);
    rig.input->detectAndOpenAllMidiDevices();
    pumpMessages();  // the scan's posted step
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "20:0", "28:0" }));
}

TEST(InputScan, AManualChoiceHoldsWhileAutoDetectIsOff)
{
    MidiRig rig;
    rig.devices.plug("A", "20:0");
    rig.devices.plug("B", "24:0");
    rig.devices.plug("C", "28:0");
    rig.input->setAutoDetectEnabled(false);
    rig.input->setMidiInputs({ 1, -1, 7 });
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "24:0" }));
    rig.scheduler.advance(2000);  // the scan due after creation
    rig.input->detectAndOpenAllMidiDevices();  // a refresh
    pumpMessages();
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "24:0" }));
    EXPECT_EQ(rig.input->getActiveDeviceNames(), (juce::StringArray { "B" }));

    // Remembered devices are found by identifier, whatever their position now,
    // then by name.
    rig.devices.unplug("20:0");
    rig.devices.plug("A", "20:0");  // now last
    rig.devices.unplug("28:0");
    rig.devices.plug("C", "40:0");  // replugged: new identifier
    rig.input->setMidiInputDevices({ juce::MidiDeviceInfo("A", "20:0"), juce::MidiDeviceInfo("C", "28:0"),
                                     juce::MidiDeviceInfo("gone", "99:0") });
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "20:0", "40:0" }));

    // Auto-detect on again: everything listed opens.
    rig.input->setAutoDetectEnabled(true);
    pumpMessages();
    rig.scheduler.advance(1000);
    EXPECT_EQ(rig.devices.getOpenIdentifiers(), (juce::StringArray { "20:0", "40:0", "24:0" }));
}

TEST(InputScan, ScheduledWorkDoesNothingOnceTheManagerIsGone)
{
    MidiRig rig;
    rig.devices.plug("A", "20:0");
    rig.input->setAutoDetectEnabled(true);
    pumpMessages();  // the opening is scheduled
    rig.input->detectAndOpenAllMidiDevices();  // a scan's step is posted
    rig.input.reset();  // with those and the scan due at 1.5 s pending
    pumpMessages();
    rig.scheduler.advance(5000);
    EXPECT_EQ(rig.devices.getNumOpens(), 0);
}

TEST(InputRealPort, AVirtualPortReachesTheEngine)
{
    // Needs the ALSA sequencer (/dev/snd/seq), which this machine and CI lack.
    auto output = juce::MidiOutput::createNewDevice("Corvanthe Test Out");
    if (output == nullptr)
        GTEST_SKIP() << "no ALSA sequencer here: a virtual MIDI port cannot be made";
    MidiRig rig;
    const auto devices = MidiDeviceProvider::system().getAvailableDevices();
    int index = -1;
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].name.contains("Corvanthe Test Out"))
            index = i;
    ASSERT_GE(index, 0);
    MidiInputManager input(rig.learn, rig.engine, rig.notes);
    std::promise<void> arrived;
    input.onNoteOn = [&](int, int, int) { arrived.set_value(); };
    input.setAutoDetectEnabled(false);
    input.setMidiInputs({ index });
    output->sendMessageNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    // The driver's thread delivers it; the wait only bounds a failure.
    ASSERT_EQ(arrived.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    input.clearMidiInputs();  // waits for the delivery under way, then releases the held note
    EXPECT_EQ(rig.drain(), (std::vector<uint32_t> { noteOnWord(0, 60, 100), noteOffWord(0, 60) }));
}

} // namespace
