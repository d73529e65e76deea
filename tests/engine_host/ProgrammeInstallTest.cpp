// Installing programmes: what each kind of slot calls, with a built tone
// generator (and scanner) and spy handlers for the functions of the other
// modules (and, in the first fixture, of the scanner).
#include "engine/randomDraw.h"
#include "engine/state.h"
#include "engine/tonegen.h"

#include "Capture.h"
#include "HostModules.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

using Call = std::pair<std::string, int>;  // function name, value

std::vector<Call> spyCalls;
void spy(void* module, unsigned char v)
{
    spyCalls.push_back({ static_cast<const char*>(module), v });
}

// Functions of the scanner, rotary speaker, preamp and reverb, which are
// not built here.
const char* const spiedFunctions[] = { "vibrato.knob", "vibrato.routing", "rotary.speed-preset", "overdrive.enable",
                                       "reverb.mix" };

class ProgrammeInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        spyCalls.clear();
        {
            OutputCapture replacingTheScanner;  // its warnings are expected here
            for (const char* name : spiedFunctions)
                if (!withScanner || strncmp(name, "vibrato.", 8) != 0)
                    useMIDIControlFunction(modules.controls, name, spy, const_cast<char*>(name));
        }
        setControlFunctionCallback(modules.controls, [](int id, const char*, unsigned char v, cc_assignment*,
                                                        void* user) {
            static_cast<std::vector<std::pair<int, int>>*>(user)->push_back({ id, v });
        }, &reports);
    }
    void TearDown() override { setRandomSource(nullptr); }
    void install(unsigned program)
    {
        spyCalls.clear();
        reports.clear();
        installProgram(host.targets(), program);
    }
    // The settings that the drawbar reports (127 - 127 s / 8) gave, as nine digits.
    std::string reportedDrawbars(int firstId) const
    {
        std::string s(9, '?');
        for (const auto& [id, v] : reports)
            if (id >= firstId && id < firstId + 9)
                s[static_cast<size_t>(id - firstId)] = static_cast<char>('0' + ((127 - v) * 8 + 63) / 127);
        return s;
    }

    bool withScanner = false;
    HostModules host { moduleToneGenerator };
    corvanthe_modules& modules = host.modules;
    midicfg_module* m = host.midicfg;
    std::vector<std::pair<int, int>> reports;  // (function id, value) seen by the change hook
};

// The same with the real vibrato scanner in place of its spies.
class ProgrammeInstallWithScanner : public ProgrammeInstall {
protected:
    ProgrammeInstallWithScanner() { withScanner = true; }
};

} // namespace

TEST_F(ProgrammeInstall, OneFunctionSlotsCallTheirFunction)
{
    const struct {
        unsigned program;  // slot - 1 with the default offset
        std::vector<Call> calls;
    } cases[] = {
        { 26, { { "reverb.mix", 0 } } },
        { 27, { { "reverb.mix", 20 } } },
        { 28, { { "reverb.mix", 31 } } },
        { 30, { { "reverb.mix", 63 } } },
        { 39, { { "overdrive.enable", 0 } } },
        { 40, { { "overdrive.enable", 127 } } },
        { 41, { { "vibrato.knob", 0 } } },
        { 42, { { "vibrato.knob", 46 } } },
        { 43, { { "vibrato.knob", 92 } } },
        { 44, { { "vibrato.knob", 23 } } },
        { 45, { { "vibrato.knob", 69 } } },
        { 46, { { "vibrato.knob", 115 } } },
        { 51, { { "rotary.speed-preset", 64 } } },
        { 52, { { "rotary.speed-preset", 0 } } },
        { 53, { { "rotary.speed-preset", 127 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        install(c.program);
        EXPECT_EQ(spyCalls, c.calls);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].second, c.calls[0].second) << "the value is recorded and reported";
        EXPECT_EQ(modules.state->values[reports[0].first], c.calls[0].second);
    }
}

TEST_F(ProgrammeInstall, PercussionSlotsSwitchTheToneGenerator)
{
    tonegen_module* t = modules.tonegen;
    install(32);  // slot 33 "Percussion ON"
    EXPECT_EQ(t->percussionEnabled, 1);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>> { { 27, 127 } }));
    install(31);  // slot 32 "Percussion OFF"
    EXPECT_EQ(t->percussionEnabled, 0);
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>> { { 27, 0 } }));

    const struct {
        unsigned program;
        int id, value;
    } cases[] = {
        { 33, 30, 127 }, { 34, 30, 0 },  // volume soft, normal
        { 35, 28, 127 }, { 36, 28, 0 },  // decay fast, slow
        { 37, 29, 127 }, { 38, 29, 0 },  // harmonic second, third
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        install(c.program);
        EXPECT_EQ(reports, (std::vector<std::pair<int, int>> { { c.id, c.value } }));
    }
    install(35);
    EXPECT_EQ(t->percussionFast, 1);
    install(36);
    EXPECT_EQ(t->percussionFast, 0);
}

TEST_F(ProgrammeInstall, VibratoSwitchesKeepTheOtherManual)
{
    tonegen_module* t = modules.tonegen;
    const struct {
        bool upperOn, lowerOn;
        unsigned program;
        int value;
    } cases[] = {
        { false, true, 49, 96 },   // "Vib upper on" with the lower switch on
        { false, false, 49, 64 },
        { true, true, 50, 32 },    // "Vib upper off" keeps the lower bit
        { true, false, 47, 96 },   // "Vib lower on" keeps the upper bit
        { true, true, 48, 64 },    // "Vib lower off"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        setVibratoUpper(t, c.upperOn);
        setVibratoLower(t, c.lowerOn);
        install(c.program);
        EXPECT_EQ(spyCalls, (std::vector<Call> { { "vibrato.routing", c.value } }));
    }
}

TEST_F(ProgrammeInstall, FullRegistrationInOrder)
{
    install(0);  // slot 1 "Jazz 1 all"
    const std::vector<Call> calls = { { "vibrato.knob", 115 }, { "vibrato.routing", 64 },
                                      { "overdrive.enable", 127 }, { "rotary.speed-preset", 0 } };
    EXPECT_EQ(spyCalls, calls);
    EXPECT_EQ(reportedDrawbars(0), "888000000");
    tonegen_module* t = modules.tonegen;
    EXPECT_EQ(t->percussionEnabled, 1);
    EXPECT_EQ(t->percussionSoft, 1);
    EXPECT_EQ(t->percussionFast, 1);

    install(60);  // slot 61 "Brassy pedals"
    EXPECT_EQ(reportedDrawbars(18), "888444221");
    EXPECT_TRUE(spyCalls.empty());
    install(63);  // slot 64 "L:Cello"
    EXPECT_EQ(reportedDrawbars(9), "004545440");
    install(108);  // slot 109 "Reggae": only its drawbars apply
    EXPECT_EQ(reportedDrawbars(0), "808000008");
    EXPECT_TRUE(spyCalls.empty());
    EXPECT_EQ(reports.size(), 9u);
}

TEST_F(ProgrammeInstall, SplitSlotsRebuildTheUpperKeys)
{
    install(57);  // slot 58 "Pd/Lw/Up Split"
    EXPECT_EQ(m->pedal_split, 48);
    EXPECT_EQ(m->lower_split, 66);
    EXPECT_EQ(m->pedal_split_transpose, -12);
    const uint8_t* upper = m->channel_key_table[0];
    EXPECT_EQ(upper[35], noKey);
    EXPECT_EQ(upper[36], 128);
    EXPECT_EQ(upper[47], 139);
    EXPECT_EQ(upper[48], 76);
    EXPECT_EQ(upper[65], 93);
    EXPECT_EQ(upper[66], 30);
    EXPECT_EQ(upper[96], 60);
    EXPECT_TRUE(spyCalls.empty());

    // Split transposes alone leave the split points: mask bits 2..4 only.
    m->lower_split_transpose = 5;
    install(56);  // slot 57 "Lowr/Upr Split": lower split 58 alone
    EXPECT_EQ(m->lower_split, 58);
    EXPECT_EQ(m->pedal_split, 48) << "the pedal split is not in this programme";
    EXPECT_EQ(m->lower_split_transpose, 5);
    install(59);  // slot 60 "No split"
    EXPECT_EQ(upper[36], 0);
    EXPECT_EQ(upper[96], 60);
}

TEST_F(ProgrammeInstall, OffsetAndEmptySlots)
{
    install(127);  // slot 128, empty
    EXPECT_TRUE(spyCalls.empty());
    EXPECT_TRUE(reports.empty());
    install(4000000000u);
    EXPECT_TRUE(reports.empty());

    EXPECT_EQ(evaluateConfigKeyValue(&modules, "pgm.controller.offset", "0"), 1);
    install(0);  // slot 0 is never installed
    EXPECT_TRUE(reports.empty());
    install(27);  // slot 27 "Reverb  0"
    EXPECT_EQ(spyCalls, (std::vector<Call> { { "reverb.mix", 0 } }));
    install(128);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ProgrammeInstall, RandomDrawbarsDrawAgainAtEveryInstallation)
{
    TempDir dir;
    const std::string pgm = dir.write("r.pgm", "5 { drawbarsupper = random, drawbarslower = 888000000 }");
    ASSERT_EQ(loadProgrammeFile(host.progs, pgm.c_str()), 0);

    // Upper first, then lower (whose explicit setting is drawn too), each
    // draw taken modulo 9.
    static const int draws[] = {
        9, 10, 11, 12, 13, 14, 15, 16, 17, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        100, 101, 102, 103, 104, 105, 106, 107, 108, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    };
    static size_t next;
    next = 0;
    setRandomSource([] { return next < std::size(draws) ? draws[next++] : 0; });
    install(4);
    EXPECT_EQ(reportedDrawbars(0), "012345678");
    EXPECT_EQ(reportedDrawbars(9), "876543210");
    EXPECT_EQ(host.progs->programmes[5].upper_drawbars[8], 8) << "the draws stay in the slot";
    install(4);
    EXPECT_EQ(reportedDrawbars(0), "123456780");
    EXPECT_EQ(reportedDrawbars(9), "555555555");
    EXPECT_EQ(next, std::size(draws));
}

TEST_F(ProgrammeInstall, TransposesFromAFileReachTheKeyTables)
{
    TempDir dir;
    const std::string pgm =
        dir.write("t.pgm", "70 { transpose = 2 transposeupper = -1 transposelower = 3 transposepedals = 4 }\n"
                           "71 { keysplitlower = 60 trssplitupper = 7 trssplitlower = -5 }\n");
    ASSERT_EQ(loadProgrammeFile(host.progs, pgm.c_str()), 0);
    install(69);
    EXPECT_EQ(m->channel_key_table[0][60], 60 + 2 - 1 - 36);
    EXPECT_EQ(m->channel_key_table[1][60], 60 + 2 + 3 + 28);
    EXPECT_EQ(m->channel_key_table[2][30], 30 + 2 + 4 + 104);
    EXPECT_TRUE(spyCalls.empty());
    EXPECT_TRUE(reports.empty());

    install(70);
    EXPECT_EQ(m->channel_key_table[0][59], 59 + 2 - 5 + 28) << "lower region with its split transpose";
    EXPECT_EQ(m->channel_key_table[0][60], 60 + 2 + 7 - 36) << "upper region with the split transpose";
}

TEST_F(ProgrammeInstallWithScanner, TheScannerReadsBackEachVibratoSetting)
{
    vibrato_scanner& v = modules.tonegen->scanner;
    const struct {
        unsigned program;
        const uint32_t* table;
        int chorus;
    } cases[] = {
        { 41, v.offsetTableV1, 0 }, { 42, v.offsetTableV2, 0 }, { 43, v.offsetTableV3, 0 },
        { 44, v.offsetTableV1, scannerChorus }, { 45, v.offsetTableV2, scannerChorus },
        { 46, v.offsetTableV3, scannerChorus },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        install(c.program);
        EXPECT_EQ(v.currentTable, c.table);
        EXPECT_EQ(v.chorus, c.chorus);
    }

    // The routing switches go through the scanner's own function and keep
    // the other manual's bit.
    install(47);  // "Vib lower on"
    install(49);  // "Vib upper on"
    EXPECT_EQ(getVibratoRouting(modules.tonegen), 3);
    install(48);  // "Vib lower off"
    EXPECT_EQ(getVibratoRouting(modules.tonegen), 2);
    install(50);  // "Vib upper off"
    EXPECT_EQ(getVibratoRouting(modules.tonegen), 0);
}
