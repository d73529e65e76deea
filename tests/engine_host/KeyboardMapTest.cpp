// Note-to-key tables, the default controller map and the midi.* keys.
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine_host/chain.h"
#include "engine_host/midi.h"
#include "engine_host/program.h"

#include "Capture.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Function ids that no module registers: the drum filter and convolution.mix.
bool isRegisteredByAModule(int id)
{
    // Ids 48 to 51 and 68 stay without a handler, so a controller mapped to one of them counts as
    // unanswered in functionOf.
    return !(id >= 48 && id <= 51) && id != 68;
}

// Stands in for a module: its address is registered with the handler, which reads the id back to
// tell which function was called.
struct Spy {
    int id;
};
std::vector<std::pair<int, int>> spyCalls;  // (function id, value)
void spyHandler(void* module, unsigned char v)
{
    spyCalls.push_back({ static_cast<Spy*>(module)->id, v });
}

class MidiMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        spyCalls.clear();
        // No sound module: spies stand in for them.
        ASSERT_TRUE(allocModules(&modules, 0, nullptr));
        // Null means success. The call also sets m and progs, so nothing below may run before it.
        ASSERT_EQ(joinHostParts(&modules, &m, &progs), nullptr);
        rc = modules.state;
        // The controller table is initialised first, then filled with the default map. Both come
        // before any registration, the same order HostModules uses.
        initControllerTable(m);
        midiPrimeControllerMapping(m);
        for (int id = 0; id < numCCFunctions; ++id)
            spies[id].id = id;
    }
    // The host's parts are freed before the modules they were joined to, as in the destructor of
    // HostModules.
    void TearDown() override
    {
        freeProgs(progs);
        freeMidiCfg(m);
        freeModules(&modules);
    }
    // What engine creation does once the map is primed: every module registers.
    void registerModules()
    {
        // Each spy is registered under its function's name with its own address, so the spies
        // array has to outlive the registrations.
        for (int id = 0; id < numCCFunctions; ++id)
            if (isRegisteredByAModule(id))
                useMIDIControlFunction(modules.controls, getCCFunctionName(id), spyHandler, &spies[id]);
        // Builds the per-channel tables that keyOf and functionOf read, now that the handlers are
        // known.
        initMidiTables(m);
    }
    // Keys 0..159 that channel c's notes give, noKey for none; null table = all noKey.
    int keyOf(int channel, int note) const
    {
        const uint8_t* t = m->channel_key_table[channel];
        return t ? t[note] : noKey;
    }
    // The function id that a controller on a channel reaches, -1 for none.
    int functionOf(int channel, int cc) const
    {
        // A channel without a manual has no table. An entry without a handler also counts as
        // unreached, even if the map assigns the controller.
        const control_function_entry* t = m->channel_cc_table[channel];
        if (!t || !hasHandler(t[cc]))
            return -1;
        return t[cc].id;
    }
    // Tries all 128 controllers through functionOf, so the set holds what is really answered, not
    // what the map merely lists.
    std::set<int> answeredControllers(int channel) const
    {
        std::set<int> s;
        for (int cc = 0; cc < 128; ++cc)
            if (functionOf(channel, cc) >= 0)
                s.insert(cc);
        return s;
    }
    int configure(const char* key, const char* value)
    {
        const configfile_context cfg = { "test.cfg", 3, key, value };
        return midiConfig(m, &cfg);
    }

    running_config* rc;
    midicfg_module* m;
    progs_module* progs;
    corvanthe_modules modules {};
    Spy spies[numCCFunctions];
};

// Both ends are included, and a first above last gives an empty set.
std::set<int> range(int first, int last)
{
    std::set<int> s;
    for (int i = first; i <= last; ++i)
        s.insert(i);
    return s;
}

// The first set is taken by value and serves as the working copy, so the caller's set is
// unchanged.
std::set<int> unite(std::set<int> a, const std::set<int>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

// Expected key of every note 0..127 on one channel, as runs of notes.
struct KeyRun {
    // Within a run the key rises by one per note: { 36, 96, 0 } gives note 60 the key 24.
    int firstNote, lastNote, firstKey;  // firstKey noKey = the run plays nothing
};

struct KeyTableCase {
    const char* name;
    int pedalSplit, lowerSplit, pedalSplitTranspose, upperTranspose, pedalTranspose;
    int channel;
    std::vector<KeyRun> runs;  // must cover notes 0..127
};

TEST_F(MidiMap, NoteToKeyTables)
{
    // Untransposed, the upper key is the note - 36, the lower key is the note + 28 and the pedal
    // key is the note + 104. With pedal transpose 24, note 1 gives 1 + 24 + 104 = 129. With lower
    // split 60, note 60 stays at 24, so the upper transpose of 7 is not applied. With pedal split
    // 48 at -12, note 36 gives 36 - 12 + 104 = 128, and note 48 starts the lower region at 76.
    const KeyTableCase cases[] = {
        { "defaults, upper", 0, 0, 0, 0, 0, 0, { { 0, 35, noKey }, { 36, 96, 0 }, { 97, 127, noKey } } },
        { "defaults, lower", 0, 0, 0, 0, 0, 1, { { 0, 35, noKey }, { 36, 96, 64 }, { 97, 127, noKey } } },
        { "defaults, pedals", 0, 0, 0, 0, 0, 2, { { 0, 23, noKey }, { 24, 55, 128 }, { 56, 127, noKey } } },
        { "pedal transpose 24 never maps note 0", 0, 0, 0, 0, 24, 2,
          { { 0, 0, noKey }, { 1, 31, 129 }, { 32, 127, noKey } } },
        { "lower split 60 uses the split transpose above it", 0, 60, 0, 7, 0, 0,
          { { 0, 35, noKey }, { 36, 59, 64 }, { 60, 96, 24 }, { 97, 127, noKey } } },
        { "pedal split 48 at -12, lower split 66", 48, 66, -12, 0, 0, 0,
          { { 0, 35, noKey }, { 36, 47, 128 }, { 48, 65, 76 }, { 66, 96, 30 }, { 97, 127, noKey } } },
        { "upper transpose 12", 0, 0, 0, 12, 0, 0, { { 0, 23, noKey }, { 24, 84, 0 }, { 85, 127, noKey } } },
        { "lower split at or below the pedal split has no lower region", 50, 40, 0, 0, 0, 0,
          { { 0, 23, noKey }, { 24, 49, 128 }, { 50, 96, 14 }, { 97, 127, noKey } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so each sets every value that another case may have
        // changed.
        m->upper_transpose = c.upperTranspose;
        m->pedal_transpose = c.pedalTranspose;
        // The last two arguments are not flagged in the mask, so the lower and upper split
        // transposes keep their values.
        setKeyboardSplitMulti(m, splitPedalNote | splitLowerNote | splitPedalTranspose, c.pedalSplit, c.lowerSplit,
                              c.pedalSplitTranspose, 0, 0);
        // Fields written directly take effect only when the tables are rebuilt.
        initMidiTables(m);
        int note = 0;
        for (const KeyRun& run : c.runs) {
            // Together with the final check for 128, this proves that the runs cover every note
            // once, with no gap or overlap.
            ASSERT_EQ(run.firstNote, note) << "runs must be contiguous";
            for (; note <= run.lastNote; ++note) {
                // noKey is a marker and must not be counted up along the run like a real first
                // key.
                const int want = run.firstKey == noKey ? noKey : run.firstKey + note - run.firstNote;
                ASSERT_EQ(keyOf(c.channel, note), want) << "note " << note;
            }
        }
        EXPECT_EQ(note, 128);
    }
    for (int channel = 3; channel < 16; ++channel)
        EXPECT_EQ(m->channel_key_table[channel], nullptr) << "channel " << channel << " belongs to no manual";
}

TEST_F(MidiMap, ExtremeShiftsAndSplitsStayInsideTheTables)
{
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // The values sit at and just beyond the edges of the MIDI range and at both ends of int.
    const int values[] = { -2147483647 - 1, -200, -1, 0, 1, 127, 128, 500, 2147483647 };
    for (int a : values)
        for (int b : values) {
            SCOPED_TRACE(::testing::Message() << a << " " << b);
            m->transpose = a;
            m->upper_transpose = b;
            // Mask 31 has all five flags set, so every split and split transpose takes an extreme
            // value.
            setKeyboardSplitMulti(m, 31, a, b, b, a, b);
            initMidiTables(m);
            for (int n = 0; n < 128; ++n) {
                // Splits let the upper table play lower and pedal keys too, so the limit is 159,
                // the last key of all, and not 60.
                const int k = m->upper_key_table[n];
                ASSERT_TRUE(k == noKey || k <= 159);
            }
        }
}

TEST_F(MidiMap, SplitMaskStoresOnlyTheFlaggedValues)
{
    setKeyboardSplitMulti(m, 31, 10, 20, 30, 40, 50);
    // The second call passes five new values but flags two, so only 2 and 5 may replace the
    // earlier 20 and 50.
    setKeyboardSplitMulti(m, splitLowerNote | splitUpperTranspose, 1, 2, 3, 4, 5);
    EXPECT_EQ(m->pedal_split, 10);
    EXPECT_EQ(m->lower_split, 2);
    EXPECT_EQ(m->pedal_split_transpose, 30);
    EXPECT_EQ(m->lower_split_transpose, 40);
    EXPECT_EQ(m->upper_split_transpose, 5);
}

TEST_F(MidiMap, DefaultMapAnsweredPerManual)
{
    registerModules();
    // 11 + 9 + 4 = 24 controllers, the number that the reset test expects. 94 is missing because
    // its function has no handler.
    const std::set<int> upper = unite(unite({ 1, 7, 11, 30, 31, 64, 65, 91, 92, 93, 95 }, range(70, 78)),
                                      range(80, 83));
    const std::set<int> lowerAndPedals = unite({ 1, 7, 11, 64, 65, 66 }, range(70, 78));
    EXPECT_EQ(answeredControllers(0), upper);
    EXPECT_EQ(answeredControllers(1), lowerAndPedals);
    EXPECT_EQ(answeredControllers(2), lowerAndPedals);

    // Each manual's drawbar controllers reach its own drawbars; 94 holds
    // convolution.mix, which nobody registers.
    for (int d = 0; d < 9; ++d) {
        // Function ids run in blocks of nine: 0 to 8 for the upper drawbars, 9 to 17 for the lower
        // and 18 to 26 for the pedals. Controller 72 gives 2, 11 and 20.
        EXPECT_EQ(functionOf(0, 70 + d), d);
        EXPECT_EQ(functionOf(1, 70 + d), 9 + d);
        EXPECT_EQ(functionOf(2, 70 + d), 18 + d);
    }
    // The map goes from function to controller and keeps 94 even though no handler answers there.
    EXPECT_EQ(m->upper_cc_map[68], 94);
    EXPECT_EQ(functionOf(0, 80), 27);
    EXPECT_EQ(functionOf(1, 66), 27);
    EXPECT_EQ(functionOf(0, 66), -1) << "controller 80 replaced 66 in the upper map";

    // The function's own list keeps every assignment in the order it was made. (0, 66) is still in
    // it, although the upper channel's table now reaches the function through 80 only.
    std::vector<std::pair<int, int>> percussion;
    for (cc_assignment* a = modules.controls->functions[27].assignments; a; a = a->next)
        percussion.push_back({ a->channel, a->controller });
    const std::vector<std::pair<int, int>> expected = { { 0, 66 }, { 1, 66 }, { 2, 66 }, { 0, 80 } };
    EXPECT_EQ(percussion, expected);
    // No default assignment is inverted, on any channel.
    for (int ch = 0; ch < 16; ++ch)
        for (int cc = 0; cc < 128; ++cc)
            ASSERT_EQ(getCtrlFlag(m, ch, cc), 0);
}

struct RefusedKey {
    const char* key;
    const char* value;
    // 0 says that the key was not claimed, even where a message was written. -1 says that it was
    // claimed and its value rejected.
    int result;
    const char* message;  // exact standard-error text
};

TEST_F(MidiMap, RefusedKeysReportAndChangeNothing)
{
    registerModules();
    // The number with twenty digits is too large for 64 bits and must be refused, not wrapped
    // round to a valid controller. "pedal" fails because the name is "pedals", and "reset" with an
    // empty value falls through to the same check of the manual's name. Unmapping 20 gives 0
    // because nothing uses it.
    const RefusedKey cases[] = {
        { "midi.controller.pedal.7", "swellpedal1", 0,
          "test.cfg:line 3:name midi.controller.pedal.7:value swellpedal1:directive 'upper', 'lower' or 'pedals' "
          "expected\n" },
        { "midi.controller.upper.128", "reverb.mix", 0,
          "test.cfg:line 3:name midi.controller.upper.128:value reverb.mix:controller number out of range\n" },
        { "midi.controller.upper.-1", "reverb.mix", 0,
          "test.cfg:line 3:name midi.controller.upper.-1:value reverb.mix:controller number out of range\n" },
        { "midi.controller.upper.99999999999999999999", "reverb.mix", 0,
          "test.cfg:line 3:name midi.controller.upper.99999999999999999999:value reverb.mix:controller number out "
          "of range\n" },
        { "midi.controller.upper.5", "upper.drawbar", 0,
          "test.cfg:line 3:name midi.controller.upper.5:value upper.drawbar:name of controllable function not "
          "found\n" },
        { "midi.controller.upper", "reverb.mix", 0, "" },
        { "midi.controller.upper.", "reverb.mix", 0, "" },
        { "midi.controller.lower.x", "reverb.mix", 0, "" },
        { "midi.controller.reset", "", 0,
          "test.cfg:line 3:name midi.controller.reset:value :directive 'upper', 'lower' or 'pedals' expected\n" },
        { "midi.controller.upper.20", "unmap", 0, "" },
        { "midi.upper.channel", "17", -1, "Value for config parameter midi.upper.channel is out range (1--16)." },
        { "midi.pedals.channel", "x", -1,
          "test.cfg:line 3:name midi.pedals.channel:value x:value is not an integer\n" },
        { "midi.transpose", "128", -1, "Value for config parameter midi.transpose is out range (-127--127)." },
        { "midi.lower.transpose.split", "-128", -1,
          "Value for config parameter midi.lower.transpose.split is out range (-127--127)." },
        { "midi.unknown", "1", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        // Copied anew for every case, so a change is blamed on the key that made it.
        uint8_t mapsBefore[3][128];
        memcpy(mapsBefore[0], m->upper_cc_map, 128);
        memcpy(mapsBefore[1], m->lower_cc_map, 128);
        memcpy(mapsBefore[2], m->pedal_cc_map, 128);
        OutputCapture cap;
        EXPECT_EQ(configure(c.key, c.value), c.result);
        EXPECT_EQ(cap.err.take(), c.message);
        EXPECT_EQ(memcmp(mapsBefore[0], m->upper_cc_map, 128), 0);
        EXPECT_EQ(memcmp(mapsBefore[1], m->lower_cc_map, 128), 0);
        EXPECT_EQ(memcmp(mapsBefore[2], m->pedal_cc_map, 128), 0);
        EXPECT_EQ(m->upper_channel, 0);
        EXPECT_EQ(m->pedal_channel, 2);
        EXPECT_EQ(m->transpose, 0);
        // 60 - 36 = 24: the running key table has not moved either, not just the stored settings.
        EXPECT_EQ(keyOf(0, 60), 24);
    }
}

TEST_F(MidiMap, AssignmentWithInversionActsOnTheRunningTables)
{
    // Read before and after the modules register: either way controller 20
    // reaches the 16' drawbar with the inversion flag, and 70 no longer does.
    for (const bool afterRegistration : { false, true }) {
        SCOPED_TRACE(afterRegistration ? "after registration" : "before registration");
        // Gives each pass a fresh default map. Tearing down before setting up keeps the calls
        // paired with those GoogleTest makes around the test.
        TearDown();
        SetUp();
        if (afterRegistration)
            registerModules();
        // The trailing minus asks for inversion, and the mixed case shows that keys match without
        // regard to case.
        EXPECT_EQ(configure("MIDI.Controller.Upper.20", "upper.drawbar16-"), 1);
        if (!afterRegistration)
            registerModules();
        EXPECT_EQ(functionOf(0, 20), 0);
        // A map holds one controller per function, so moving the drawbar to 20 takes it away from
        // 70.
        EXPECT_EQ(functionOf(0, 70), -1);
        EXPECT_EQ(functionOf(1, 70), 9) << "the lower manual keeps its own drawbar";
        // Masked, so the check concerns the inversion bit alone.
        EXPECT_EQ(getCtrlFlag(m, 0, 20) & ccFlagInvert, ccFlagInvert);
        // New assignments are appended, so the latest one is at the end of the list.
        cc_assignment* last = modules.controls->functions[0].assignments;
        while (last && last->next)
            last = last->next;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->channel, 0);
        EXPECT_EQ(last->controller, 20);
    }
}

TEST_F(MidiMap, ReassignmentAndUnmapRemoveThePreviousUser)
{
    registerModules();
    // Moves reverb.mix from 91 to 20 and inverts it. The next line gives 20 to another function,
    // which must inherit neither the flag nor the old user.
    EXPECT_EQ(configure("midi.controller.upper.20", "reverb.mix-"), 1);
    EXPECT_EQ(configure("midi.controller.upper.20", "swellpedal2"), 1);
    EXPECT_EQ(functionOf(0, 20), 36);
    EXPECT_EQ(getCtrlFlag(m, 0, 20), 0) << "the new user is not inverted";
    EXPECT_EQ(m->upper_cc_map[67], ccNone) << "reverb.mix lost the controller";
    // The function's own list has to lose the entry as well as the map.
    for (cc_assignment* a = modules.controls->functions[67].assignments; a; a = a->next)
        EXPECT_NE(a->controller, 20);

    // Unmapping a controller without a user gives 0, not claimed, while removing a real assignment
    // gives 1.
    EXPECT_EQ(configure("midi.controller.upper.91", "unmap"), 0) << "reverb.mix already lost 91";
    EXPECT_EQ(configure("midi.controller.lower.7", "unmap"), 1);
    EXPECT_EQ(functionOf(1, 7), -1);
    EXPECT_EQ(functionOf(0, 7), 35) << "the upper manual keeps its swell pedal";
}

TEST_F(MidiMap, ResetClearsEveryMapOnlyWhenNonZero)
{
    registerModules();
    // Channel 3 belongs to no manual, so this flag shows that the reset clears all channels and
    // not just those in use.
    m->cc_flags[3][4] = ccFlagInvert;
    // 0 and text that is not a number are both accepted, with result 1, yet clear nothing.
    EXPECT_EQ(configure("midi.controller.reset", "0"), 1);
    EXPECT_EQ(configure("midi.controller.reset", "none"), 1);
    EXPECT_EQ(answeredControllers(0).size(), 24u);

    // A leading space is allowed, and a negative number counts as non-zero.
    EXPECT_EQ(configure("midi.controller.reset", " -3"), 1);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_TRUE(answeredControllers(ch).empty());
    for (int id = 0; id < numCCFunctions; ++id) {
        EXPECT_EQ(m->upper_cc_map[id], ccNone);
        EXPECT_EQ(modules.controls->functions[id].assignments, nullptr);
    }
    EXPECT_EQ(getCtrlFlag(m, 3, 4), 0);
    // The default map is gone for good: registering looks up the cleared map and finds no
    // controller to attach.
    useMIDIControlFunction(modules.controls, "reverb.mix", spyHandler, &spies[67]);
    EXPECT_TRUE(answeredControllers(0).empty()) << "a later registration gets no controller";
}

TEST_F(MidiMap, ChannelAndTransposeKeysActAtOnce)
{
    registerModules();
    // The key counts channels from 1 and the field from 0, so "5" is stored as 4. The tables
    // follow without a call to initMidiTables.
    EXPECT_EQ(configure("midi.upper.channel", "5"), 1);
    EXPECT_EQ(m->upper_channel, 4);
    EXPECT_EQ(keyOf(4, 60), 24);
    EXPECT_EQ(keyOf(0, 60), noKey);
    EXPECT_EQ(functionOf(4, 91), 67);

    EXPECT_EQ(configure("midi.transpose", "12"), 1);
    // The general transpose is added before the key is looked up: 48 + 12 - 36 = 24.
    EXPECT_EQ(keyOf(4, 48), 24);
    EXPECT_EQ(configure("midi.lower.transpose", "-5"), 1);
    // General and manual transposes add up: 41 + 12 - 5 + 28 = 76.
    EXPECT_EQ(keyOf(1, 41), 41 + 12 - 5 + 28);
    EXPECT_EQ(configure("midi.pedals.transpose", "1"), 1);
    // Untransposed, note 24 is the first pedal key, 128, so the two shifts make 141.
    EXPECT_EQ(keyOf(2, 24), 128 + 12 + 1);

    // Two manuals on one channel: the later one in the order upper, lower,
    // pedals receives the channel's notes and controllers.
    EXPECT_EQ(configure("midi.lower.channel", "5"), 1);
    EXPECT_EQ(keyOf(4, 60), m->lower_key_table[60]);
    // Controller 66 tells the maps apart, since the upper map has moved this function to 80.
    EXPECT_EQ(functionOf(4, 66), 27);
    EXPECT_EQ(configure("midi.pedals.channel", "5"), 1);
    // Compares addresses: the channel points at the manual's own table and not at a copy.
    EXPECT_EQ(m->channel_key_table[4], m->pedal_key_table);
    EXPECT_EQ(functionOf(4, 70), 18);
    // The lower manual has left channel 1, so that channel no longer has a table.
    EXPECT_EQ(m->channel_key_table[1], nullptr);
}

TEST_F(MidiMap, SharedChannelAssignmentSeeksThePreviousUserInTheFirstManual)
{
    registerModules();
    // Channels count from 1 here, so "1" puts the pedals on channel 0 beside the upper manual.
    EXPECT_EQ(configure("midi.pedals.channel", "1"), 1);
    // Controller 91 is the upper manual's reverb.mix; the pedals now share
    // channel 0, so assigning it for the pedals takes it from the upper map.
    EXPECT_EQ(configure("midi.controller.pedals.91", "swellpedal1"), 1);
    EXPECT_EQ(m->upper_cc_map[67], ccNone);
    EXPECT_EQ(m->pedal_cc_map[35], 91);
    EXPECT_EQ(functionOf(0, 91), 35) << "the pedals own channel 0";
}

TEST_F(MidiMap, KeysReachTheClaimerThroughTheParser)
{
    TempDir dir;
    // The trailing comment must be stripped before the value is read. The second line unmaps a
    // controller that nothing uses.
    const std::string path = dir.write("midi.cfg", "midi.upper.channel = 3 # comment\n"
                                                   "midi.controller.upper.20 = unmap\n");
    OutputCapture cap;
    EXPECT_EQ(parseConfigurationFile(&modules, path.c_str()), 0);
    EXPECT_EQ(m->upper_channel, 2);
    // The claimer's 0 for that unmap reaches the parser as not claimed, so it is reported with its
    // line number, but the file still counts as read.
    EXPECT_EQ(cap.err.take(), path + ":2:midi.controller.upper.20=unmap:Not claimed by any module.\n");
}

TEST(MidiDoc, RowsInOrderWithTheirRanges)
{
    // The order is part of the test. The quotes in "\"-\"" belong to the default's text, and rows
    // with 0 for min, max and step give no range.
    const struct {
        const char* name;
        int type;
        const char* dflt;
        const char* unit;
        float min, max, step;
    } expected[] = {
        { "midi.upper.channel", CFG_INT, "1", "", 0, 0, 0 },
        { "midi.lower.channel", CFG_INT, "2", "", 0, 0, 0 },
        { "midi.pedals.channel", CFG_INT, "3", "", 0, 0, 0 },
        { "midi.controller.reset", CFG_INT, "\"-\"", "", 0, 0, 0 },
        { "midi.controller.upper.<cc>", CFG_TEXT, "\"-\"", "", 0, 0, 0 },
        { "midi.controller.lower.<cc>", CFG_TEXT, "\"-\"", "", 0, 0, 0 },
        { "midi.controller.pedals.<cc>", CFG_TEXT, "\"-\"", "", 0, 0, 0 },
        { "midi.transpose", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.upper.transpose", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.lower.transpose", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.pedals.transpose", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.upper.transpose.split", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.lower.transpose.split", CFG_INT, "0", "semitones", -127, 127, 1 },
        { "midi.pedals.transpose.split", CFG_INT, "0", "semitones", -127, 127, 1 },
    };
    const config_doc_row* row = midiDoc();
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        // Stops at the end marker if the table is too short, before a null name is compared or the
        // walk runs past the end.
        ASSERT_NE(row->name, nullptr);
        EXPECT_STREQ(row->name, e.name);
        EXPECT_EQ(row->type, e.type);
        EXPECT_STREQ(row->dflt, e.dflt);
        EXPECT_STREQ(row->unit, e.unit);
        // The wording is free to change. Only a description of more than ten characters is
        // required.
        EXPECT_GT(strlen(row->desc), 10u);
        EXPECT_EQ(row->min, e.min);
        EXPECT_EQ(row->max, e.max);
        EXPECT_EQ(row->step, e.step);
        ++row;
    }
    // A null name ends the table, so this also catches extra rows after the expected ones.
    EXPECT_EQ(row->name, nullptr);
}
