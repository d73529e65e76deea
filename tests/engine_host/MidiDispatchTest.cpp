// MIDI event dispatch: raw bytes to key presses, controller calls and
// programme changes, through a built tone generator.
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine_host/midiDispatch.h"

#include "HostModules.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Feeds MIDI messages to the dispatch and looks at what they leave behind: keys held in the tone
// generator, reported control functions, recorded values and the key tables. SetUp hooks the
// control callback so that each report lands in reports, with its assignment list at the same
// index of reportedLists. Most tests go through raw bytes, the last one passes ready-made events.
// Keys are numbered across the manuals: note 60 is key 24 on the upper channel and key 88 on the
// lower, and pedal note 52 is key 156.
class MidiDispatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda captures nothing, so it can serve as a plain function pointer; the fixture
        // reaches it through the user argument.
        setControlFunctionCallback(modules.controls, [](int id, const char*, unsigned char v, cc_assignment* a,
                                                        void* user) {
            auto* self = static_cast<MidiDispatch*>(user);
            self->reports.push_back({ id, v });
            self->reportedLists.push_back(a);
        }, this);
    }
    void send(std::initializer_list<uint8_t> bytes)
    {
        const std::vector<uint8_t> b(bytes);
        parse_raw_midi_data(host.targets(), b.data(), b.size());
    }
    // Lists the keys in ascending order, so tests can compare the result with a literal list.
    std::vector<int> heldKeys() const
    {
        std::vector<int> keys;
        for (int k = 0; k < numKeys; ++k)
            if (t->keyDown[k])
                keys.push_back(k);
        return keys;
    }

    // Must stay ahead of the members below: they are initialised from it, and members are built in
    // the order of their declaration.
    HostModules host { moduleToneGenerator };
    corvanthe_modules& modules = host.modules;
    midicfg_module* m = host.midicfg;
    tonegen_module* t = host.modules.tonegen;
    std::vector<std::pair<int, int>> reports;
    std::vector<cc_assignment*> reportedLists;
};

} // namespace

TEST_F(MidiDispatch, ByteSequences)
{
    using Bytes = std::vector<uint8_t>;
    // The low four bits of the first byte give the channel: 0 upper, 1 lower, 2 pedals. In "note
    // off releases", lower note 36 and pedal note 52 go down, then the lower one is let go, which
    // leaves key 156. In the seven-bit case 0x80 | 60 is 188, and without its top bit it is 60
    // again.
    const struct {
        const char* name;
        std::vector<Bytes> messages;
        std::vector<int> held;                   // keys held afterwards
        std::vector<std::pair<int, int>> reports;  // (function id, value) reported
    } cases[] = {
        { "note on, upper channel", { { 0x90, 60, 100 } }, { 24 }, {} },
        { "velocity 0 releases", { { 0x90, 60, 100 }, { 0x90, 60, 0 } }, {}, {} },
        { "note off releases", { { 0x91, 36, 1 }, { 0x92, 52, 127 }, { 0x81, 36, 64 } }, { 156 }, {} },
        { "data bytes keep seven bits", { { 0x90, 0x80 | 60, 100 } }, { 24 }, {} },
        { "notes outside the manual", { { 0x90, 35, 100 }, { 0x90, 97, 100 }, { 0x92, 56, 100 } }, {}, {} },
        { "a channel of no manual", { { 0x95, 60, 100 } }, {}, {} },
        { "two-byte note is ignored", { { 0x93, 0x40 } }, {}, {} },
        { "pitch bend, pressure and system bytes", { { 0xE0, 0x00, 0x40 }, { 0xA0, 60, 100 }, { 0xD0, 60, 0 },
                                                      { 0xF0, 60, 100 }, { 0x60, 60, 100 } },
          {}, {} },
        { "wrong lengths", { { 0x90 }, { 0x90, 60, 100, 0 }, {} }, {}, {} },
        // The swell pedal reports its twin itself, then the dispatch reports it.
        { "controller 7 on the lower channel", { { 0xB1, 7, 100 } }, {}, { { 36, 100 }, { 35, 100 } } },
        { "controller value keeps seven bits", { { 0xB0, 70, 0xFF } }, {}, { { 0, 127 } } },
        { "bank select and reset are ignored", { { 0xB0, 0, 5 }, { 0xB0, 32, 5 }, { 0xB0, 121, 0 }, { 0xB0, 122, 0 },
                                                 { 0xB0, 124, 0 }, { 0xB0, 127, 0 } },
          {}, {} },
        { "controller 94 holds no function", { { 0xB0, 94, 64 } }, {}, {} },
        { "controllers on a channel of no manual", { { 0xB5, 7, 100 } }, {}, {} },
        { "all notes off on any channel", { { 0x90, 60, 100 }, { 0x91, 60, 100 }, { 0xB9, 123, 0 } }, {}, {} },
        { "all sound off", { { 0x90, 60, 100 }, { 0x92, 24, 100 }, { 0xB0, 120, 0 } }, {}, {} },
        { "programme change, two bytes", { { 0xC0, 32 } }, {}, { { 27, 127 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Bytes& b : c.messages)
            parse_raw_midi_data(host.targets(), b.data(), b.size());
        // Checked after the whole sequence of messages, not after each one.
        EXPECT_EQ(heldKeys(), c.held);
        EXPECT_EQ(reports, c.reports);
        // Lets go of the keys a case left down, so the next starts with none. The reports are
        // cleared after it, which also drops any that the panic itself might make.
        midi_panic(host.targets());
        reports.clear();
        reportedLists.clear();
    }
}

TEST_F(MidiDispatch, ControllersAreRecordedAndInverted)
{
    send({ 0xB1, 7, 100 });
    EXPECT_EQ(modules.state->values[35], 100);
    // The pedal value scales the output level: 100 of 127 here.
    EXPECT_EQ(t->swellGain, 100.0f * t->outputLevel / 127.0f);

    // The flags are kept by channel, then controller. An inverted value is 127 minus the one sent,
    // so 10 is recorded and reported as 117.
    m->cc_flags[0][70] |= ccFlagInvert;
    send({ 0xB0, 70, 10 });
    EXPECT_EQ(modules.state->values[0], 117);
    EXPECT_EQ(reports.back(), (std::pair<int, int> { 0, 117 }));
    EXPECT_EQ(reportedLists.back(), nullptr) << "a controller message reports no assignment list";
    // The same controller on channel 1 belongs to another function, 9, and its value passes
    // unchanged.
    send({ 0xB1, 70, 10 });
    EXPECT_EQ(modules.state->values[9], 10) << "the flag belongs to channel 0";

    send({ 0xB0, 94, 64 });
    EXPECT_EQ(modules.state->values[68], -1);
}

TEST_F(MidiDispatch, ProgrammeChangeCarriesTheChannelAndProgram)
{
    send({ 0xC3, 0x05, 0x40 });  // program 5 installs slot 6 "Full organ"
    // Stops the test on a wrong count, as the loop below indexes nine reports.
    ASSERT_EQ(reports.size(), 9u);
    for (int d = 0; d < 9; ++d)
        EXPECT_EQ(reports[static_cast<size_t>(d)], (std::pair<int, int> { d, 0 })) << "drawbar fully out";
    reports.clear();
    // Slots count from 1 and programs from 0, so program 127 means slot 128.
    send({ 0xC0, 127 });  // slot 128 is empty
    EXPECT_TRUE(reports.empty());
}

TEST_F(MidiDispatch, HeldKeysAreReleasedWhereTheyWereStruck)
{
    send({ 0x90, 60, 100 });  // upper key 24
    send({ 0x90, 40, 100 });  // upper key 4
    // Note 60 lies between the two splits and moves to the lower manual, while note 40 falls below
    // the pedal split. Both keys are still held under their old numbers.
    send({ 0xC0, 57 });       // slot 58: pedal split 48, lower split 66
    EXPECT_EQ(m->channel_key_table[0][60], 60 + 28) << "note 60 now plays the lower manual";
    // By the new table this note-off would go to key 88. Key 24 is released because the strike was
    // remembered, and only key 4 remains.
    send({ 0x80, 60, 0 });
    EXPECT_EQ(heldKeys(), std::vector<int> { 4 });
    send({ 0x90, 40, 0 });
    EXPECT_TRUE(heldKeys().empty());

    // A note struck again after the change moves to its new key.
    send({ 0x90, 50, 100 });
    EXPECT_EQ(heldKeys(), std::vector<int> { 50 + 28 });
    send({ 0xC0, 59 });  // slot 60 "No split"
    send({ 0x90, 50, 100 });
    // The second strike of note 50 lets go of key 78 before it holds key 14, so no key is left
    // sounding without a note.
    EXPECT_EQ(heldKeys(), std::vector<int> { 50 - 36 });
    send({ 0x80, 50, 0 });
    EXPECT_TRUE(heldKeys().empty());

    // A note-off that follows no note-on releases nothing, even a key that
    // its note maps to and another note holds.
    send({ 0x91, 60, 100 });  // lower key 88
    send({ 0xC0, 57 });
    // Key 88 is held by a strike on channel 1. Channel 0 has no strike of note 60 on record, so
    // this release must leave it alone.
    send({ 0x80, 60, 0 });    // upper note 60 maps to 88 now
    EXPECT_EQ(heldKeys(), std::vector<int> { 88 });
}

TEST_F(MidiDispatch, PanicReleasesEveryKeyAndForgetsTheStrikes)
{
    for (int n = 36; n <= 96; ++n)
        send({ 0x90, static_cast<uint8_t>(n), 100 });
    send({ 0x91, 36, 100 });
    send({ 0x92, 24, 100 });
    // Notes 36 to 96 are 61 keys, and one lower and one pedal key make 63.
    EXPECT_EQ(heldKeys().size(), 63u);
    midi_panic(host.targets());
    EXPECT_TRUE(heldKeys().empty());
    // Stale entries would let a later note-off release a key that another note holds. The
    // assertion ends the test at the first one found.
    for (const auto& channel : m->struck_key)
        for (uint8_t key : channel)
            ASSERT_EQ(key, noKey);
}

TEST_F(MidiDispatch, EventsOfUnknownTypeAreIgnored)
{
    const midi_event events[] = { { 0, 0, 60, 100 }, { 5, 0, 60, 100 }, { -1, 0, 7, 100 } };
    for (const midi_event& e : events)
        process_midi_event(host.targets(), &e);
    EXPECT_TRUE(heldKeys().empty());
    EXPECT_TRUE(reports.empty());
    // The counter-check: an event of the same shape with a known type does press a key, even at
    // velocity 1, so the silence above is due to the types.
    const midi_event on { MIDI_NOTEON, 2, 52, 1 };
    process_midi_event(host.targets(), &on);
    EXPECT_EQ(heldKeys(), std::vector<int> { 156 });
}
