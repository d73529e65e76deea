// The built-in programme table.
#include "engine_host/program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes nine drawbar settings as one digit each, so {8, 8, 8, 0, 0, 0, 0, 0, 0} becomes
// "888000000" and a failed check shows the whole registration. A setting above 9 would come out as
// a character that is no digit.
std::string drawbarText(const int* settings)
{
    std::string s;
    for (int d = 0; d < 9; ++d)
        s += static_cast<char>('0' + settings[d]);
    return s;
}

// Compares raw bytes, so every field counts, and any padding too. The zero programme is static
// because static storage is zeroed, padding included, before an initialiser runs. A float holding
// -0.0 would count as different.
bool isAllZero(const programme& p)
{
    static const programme zero {};
    return memcmp(&p, &zero, sizeof p) == 0;
}

} // namespace

TEST(BuiltInProgrammes, OneFunctionSlots)
{
    // Each row pairs a slot with its flags and a reader for the fields it sets. Where the expected
    // value is 0, a field that was never set would read the same, so in those rows the flags carry
    // the proof.
    const struct {
        int slot;
        const char* name;
        uint32_t flags;  // besides FL_INUSE
        // The lambdas capture nothing, which lets them convert to plain function pointers. The
        // reverb readers add 0.5 because the cast to int cuts off decimals: a mix stored as
        // slightly less than 0.16 would otherwise read as 15.
        int (*field)(const programme&);
        // Several fields may be packed into one number: slot 58 expects 66 * 10000 + 48 * 100 - 12
        // = 664788 for lower split 66, pedal split 48 and transpose -12. Nine pedal drawbars make
        // at most 888888888, which fits a 32-bit int. The readers of the two Random slots return 0
        // whatever the programme holds, so just name and flags are tested there.
        int value;
    } cases[] = {
        { 27, "Reverb  0", FL_RVBMIX, [](const programme& p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 0 },
        { 28, "Reverb 16", FL_RVBMIX, [](const programme& p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 16 },
        { 29, "Reverb 25", FL_RVBMIX, [](const programme& p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 25 },
        { 30, "Reverb 33", FL_RVBMIX, [](const programme& p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 33 },
        { 31, "Reverb 50", FL_RVBMIX, [](const programme& p) { return int(p.reverb_mix * 100.0f + 0.5f); }, 50 },
        { 32, "Percussion OFF", FL_PRCENA, [](const programme& p) { return int(p.percussion); }, 0 },
        { 33, "Percussion ON", FL_PRCENA, [](const programme& p) { return int(p.percussion); }, 1 },
        { 34, "Percussion SOFT", FL_PRCVOL, [](const programme& p) { return int(p.percussion_volume); }, 1 },
        { 35, "Percussion NORMAL", FL_PRCVOL, [](const programme& p) { return int(p.percussion_volume); }, 0 },
        { 36, "Percussion FAST", FL_PRCSPD, [](const programme& p) { return int(p.percussion_speed); }, 1 },
        { 37, "Percussion SLOW", FL_PRCSPD, [](const programme& p) { return int(p.percussion_speed); }, 0 },
        { 38, "P.Harmonic 2nd", FL_PRCHRM, [](const programme& p) { return int(p.percussion_harmonic); }, 1 },
        { 39, "P.Harmonic 3rd", FL_PRCHRM, [](const programme& p) { return int(p.percussion_harmonic); }, 0 },
        { 40, "Overdrive OFF", FL_OVRSEL, [](const programme& p) { return int(p.overdrive); }, 0 },
        { 41, "Overdrive ON", FL_OVRSEL, [](const programme& p) { return int(p.overdrive); }, 1 },
        { 42, "Vibrato V1", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 1 },
        { 43, "Vibrato V2", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 2 },
        { 44, "Vibrato V3", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 3 },
        { 45, "Vibrato C1", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 0x81 },
        { 46, "Vibrato C2", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 0x82 },
        { 47, "Vibrato C3", FL_VIBRATO, [](const programme& p) { return int(p.vibrato); }, 0x83 },
        { 48, "Vib lower on", FL_VCRLWR, [](const programme& p) { return int(p.vibrato_routing); }, 1 },
        { 49, "Vib lower off", FL_VCRLWR, [](const programme& p) { return int(p.vibrato_routing); }, 0 },
        { 50, "Vib upper on", FL_VCRUPR, [](const programme& p) { return int(p.vibrato_routing); }, 2 },
        { 51, "Vib upper off", FL_VCRUPR, [](const programme& p) { return int(p.vibrato_routing); }, 0 },
        { 52, "Rotary STOP", FL_ROTSPD, [](const programme& p) { return int(p.rotary_speed); }, 1 },
        { 53, "Rotary SLOW", FL_ROTSPD, [](const programme& p) { return int(p.rotary_speed); }, 0 },
        { 54, "Rotary FAST", FL_ROTSPD, [](const programme& p) { return int(p.rotary_speed); }, 2 },
        { 55, "Random", FL_DRAWBR | FL_DRWRND, [](const programme&) { return 0; }, 0 },
        { 56, "Random", FL_DRAWBR | FL_DRWRND, [](const programme&) { return 0; }, 0 },
        { 57, "Lowr/Upr Split", FL_KSPLTL, [](const programme& p) { return int(p.lower_split); }, 58 },
        { 58, "Pd/Lw/Up Split", FL_KSPLTL | FL_KSPLTP | FL_TRA_PD,
          [](const programme& p) { return p.lower_split * 10000 + p.pedal_split * 100 + p.pedal_split_transpose; },
          66 * 10000 + 48 * 100 - 12 },
        { 59, "Pdal/Upr Split", FL_KSPLTP | FL_TRA_PD,
          [](const programme& p) { return p.pedal_split * 100 + p.pedal_split_transpose; }, 54 * 100 - 12 },
        { 60, "No split", FL_KSPLTL | FL_KSPLTP,
          [](const programme& p) { return p.lower_split * 1000 + p.pedal_split; }, 0 },
        { 61, "Brassy pedals", FL_PDLDRW, [](const programme& p) { return std::stoi(drawbarText(p.pedal_drawbars)); }, 888444221 },
        { 62, "Hollow pedals", FL_PDLDRW, [](const programme& p) { return std::stoi(drawbarText(p.pedal_drawbars)); }, 806300000 },
        { 63, "Cute pedals", FL_PDLDRW, [](const programme& p) { return std::stoi(drawbarText(p.pedal_drawbars)); }, 648260002 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        const programme& p = defaultprogrammes[c.slot];
        EXPECT_STREQ(p.name, c.name);
        // The whole flag word is compared, so an extra flag fails as surely as a missing one.
        EXPECT_EQ(p.flags, FL_INUSE | c.flags);
        EXPECT_EQ(c.field(p), c.value);
    }
}

TEST(BuiltInProgrammes, NamedRegistrations)
{
    const struct {
        int slot;
        const char* name;
        uint32_t flags;
        const char* drawbars;  // of the manual the flags name
    } cases[] = {
        { 1, "Jazz 1 all",
          FL_INUSE | FL_DRAWBR | FL_VIBRATO | FL_VCRUPR | FL_PRCENA | FL_PRCVOL | FL_PRCSPD | FL_PRCHRM | FL_OVRSEL
              | FL_ROTSPD,
          "888000000" },
        { 5, "Standard B", FL_INUSE | FL_DRAWBR, "888000000" },
        { 7, "Gospel", FL_INUSE | FL_DRAWBR, "888000008" },
        { 22, "Silence", FL_INUSE | FL_DRAWBR, "000000000" },
        { 23, "8' solo", FL_INUSE | FL_DRAWBR, "008000000" },
        { 64, "L:Cello", FL_INUSE | FL_LOWDRW, "004545440" },
        { 66, "L:Clarinet", FL_INUSE | FL_LOWDRW, "007373430" },
        { 82, "U:Stopped Flute", FL_INUSE | FL_DRAWBR, "005320000" },
        { 89, "U:Trumpet", FL_INUSE | FL_DRAWBR, "006876540" },
        { 109, "Reggae", FL_INUSE | FL_DRAWBR, "808000008" },
        { 110, "Waa-waa (2nd bar)", FL_INUSE | FL_DRAWBR | FL_PRCVOL | FL_PRCSPD | FL_PRCHRM, "888800000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        const programme& p = defaultprogrammes[c.slot];
        EXPECT_STREQ(p.name, c.name);
        EXPECT_EQ(p.flags, c.flags);
        // FL_LOWDRW picks the lower manual's drawbars; without it the upper ones are read. The
        // std::string on one side makes this a comparison of text and not of pointers.
        EXPECT_EQ(drawbarText(p.flags & FL_LOWDRW ? p.lower_drawbars : p.upper_drawbars), c.drawbars);
    }
    const programme& jazz = defaultprogrammes[1];
    EXPECT_EQ(jazz.vibrato, 0x83);
    EXPECT_EQ(jazz.vibrato_routing & routeUpper, routeUpper);
    // Four settings packed as digits: 1110 is percussion 1, volume 1, speed 1 and harmonic 0,
    // which slots 33, 34, 36 and 39 above name ON, SOFT, FAST and 3rd.
    EXPECT_EQ(jazz.percussion * 1000 + jazz.percussion_volume * 100 + jazz.percussion_speed * 10
                  + jazz.percussion_harmonic,
              1110);
    EXPECT_EQ(jazz.overdrive, 1);
    EXPECT_EQ(jazz.rotary_speed, rotarySlow);
    const programme& waa = defaultprogrammes[110];
    // The same packing without the on/off digit, because this slot does not carry FL_PRCENA.
    EXPECT_EQ(waa.percussion_volume * 100 + waa.percussion_speed * 10 + waa.percussion_harmonic, 110);
}

TEST(BuiltInProgrammes, SlotsByKind)
{
    for (int slot = 0; slot < numProgrammes; ++slot) {
        SCOPED_TRACE(slot);
        const programme& p = defaultprogrammes[slot];
        // Slot 0 and the slots after 110 must be zero throughout, flags and name included. They
        // would fail the checks below, hence the continue.
        if (slot == 0 || slot > 110) {
            EXPECT_TRUE(isAllZero(p));
            continue;
        }
        EXPECT_TRUE(p.flags & FL_INUSE);
        // strnlen stops at the end of the array, so a name without a terminator cannot make the
        // test read beyond it.
        const size_t length = strnlen(p.name, sizeof p.name);
        EXPECT_GT(length, 0u);
        EXPECT_LE(length, 21u);
        for (int d = 0; d < 9; ++d) {
            EXPECT_TRUE(p.upper_drawbars[d] >= 0 && p.upper_drawbars[d] <= 8);
            EXPECT_TRUE(p.lower_drawbars[d] >= 0 && p.lower_drawbars[d] <= 8);
            EXPECT_TRUE(p.pedal_drawbars[d] >= 0 && p.pedal_drawbars[d] <= 8);
        }
        // Slots 27 to 63 are left out because many of them set a single function and no drawbars;
        // 64 to 99 get a stricter check of the whole flag word below.
        const bool upperRegistration = slot <= 26 || slot >= 100;
        if (upperRegistration) {
            EXPECT_TRUE(p.flags & FL_DRAWBR);
        }
        if (slot >= 64 && slot <= 81) {
            EXPECT_EQ(std::string(p.name, 2), "L:");
            EXPECT_EQ(p.flags, FL_INUSE | FL_LOWDRW);
        }
        if (slot >= 82 && slot <= 99) {
            EXPECT_EQ(std::string(p.name, 2), "U:");
            EXPECT_EQ(p.flags, FL_INUSE | FL_DRAWBR);
        }
    }
}

TEST(BuiltInProgrammes, AllocationCopiesTheTable)
{
    progs_module* p = allocProgs();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->controller_offset, 1);
    EXPECT_EQ(p->last_programme, -1);
    // Compares as many bytes as the allocated array has, so each slot must match the table, the
    // zero ones included.
    EXPECT_EQ(memcmp(p->programmes, defaultprogrammes.data(), sizeof p->programmes), 0);
    freeProgs(p);
    // Freeing null must do nothing; there is no value to check, just that the call returns.
    freeProgs(nullptr);
}
