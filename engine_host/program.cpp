// The programme table: the built-in registrations, the offset key, and the
// installation of a programme on a MIDI programme change.
#include "program.h"

#include "../engine/cfgParser.h"
#include "../engine/modules.h"
#include "../engine/randomDraw.h"
#include "../engine/tonegen.h"
#include "midi.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Builds one built-in programme at compile time; a bad name or drawbar text
// stops the build.
struct Prog {
    // Value-initialisation zeroes every field, so anything a chain of calls doesn't set stays 0
    // with its flag bit clear, and the name is already padded with zero bytes.
    programme p {};

    // Copies up to 21 bytes into a 24-byte field that starts as zeros, so the terminator is
    // already in place. A name of exactly 21 bytes passes: the length test runs just when there is
    // another character to store, so it trips at n = 21. Reaching a throw during constant
    // evaluation is what turns the mistake into a compile error.
    constexpr explicit Prog(const char* name)
    {
        int n = 0;
        while (name[n]) {
            if (n >= programmeNameLength)
                throw "programme name longer than 21 bytes";
            p.name[n] = name[n];
            ++n;
        }
        // Without this bit installProgram treats the slot as empty and returns before it looks at
        // any other field.
        p.flags = FL_INUSE;
    }
    // Turns text such as "838000000" into the settings 8, 3, 8, 0 and so on, 16' first. Each
    // character is tested before the next is read, so a short text stops at its own terminator,
    // which is below '0', and is never read past its end.
    static constexpr void digits(int* settings, const char* text)
    {
        for (int d = 0; d < 9; ++d) {
            if (text[d] < '0' || text[d] > '8')
                throw "drawbar registration needs nine digits 0..8";
            settings[d] = text[d] - '0';
        }
        // The tenth character must be the terminator; this refuses text that is too long after
        // nine good digits.
        if (text[9] != '\0')
            throw "drawbar registration needs nine digits 0..8";
    }
    // Like the other setters, works on a copy and returns it, so calls can be chained on a
    // temporary in the table. The flag, not the values, says that the programme sets the drawbars:
    // "000000000" still pushes all nine in, whereas a programme without this call leaves them as
    // they are.
    constexpr Prog upper(const char* bars) const
    {
        Prog c = *this;
        digits(c.p.upper_drawbars, bars);
        c.p.flags |= FL_DRAWBR;
        return c;
    }
    constexpr Prog lower(const char* bars) const
    {
        Prog c = *this;
        digits(c.p.lower_drawbars, bars);
        c.p.flags |= FL_LOWDRW;
        return c;
    }
    constexpr Prog pedals(const char* bars) const
    {
        Prog c = *this;
        digits(c.p.pedal_drawbars, bars);
        c.p.flags |= FL_PDLDRW;
        return c;
    }
    // Only marks the programme. The random draw happens at each installation, and only for the
    // drawbar sets whose own flags are set, so this needs upper, lower or pedals in the same chain
    // to have an effect.
    constexpr Prog random() const
    {
        Prog c = *this;
        c.p.flags |= FL_DRWRND;
        return c;
    }
    constexpr Prog vibrato(uint8_t v) const
    {
        Prog c = *this;
        c.p.vibrato = v;
        c.p.flags |= FL_VIBRATO;
        return c;
    }
    // Assigns the whole routing byte, not just the upper bit, so a single chain should call either
    // this or vibratoLower: the later call decides the byte, while both flags would stay set. With
    // false the flag is still set, which makes the programme switch the upper routing off rather
    // than leave it alone.
    constexpr Prog vibratoUpper(bool on) const
    {
        Prog c = *this;
        c.p.vibrato_routing = on ? routeUpper : 0;
        c.p.flags |= FL_VCRUPR;
        return c;
    }
    constexpr Prog vibratoLower(bool on) const
    {
        Prog c = *this;
        c.p.vibrato_routing = on ? routeLower : 0;
        c.p.flags |= FL_VCRLWR;
        return c;
    }
    // The flag is set for both values, so percussion(false) is an explicit "off", distinct from a
    // programme that doesn't mention percussion. The other on/off setters follow the same rule.
    constexpr Prog percussion(bool on) const
    {
        Prog c = *this;
        c.p.percussion = on;
        c.p.flags |= FL_PRCENA;
        return c;
    }
    constexpr Prog percussionSoft(bool soft) const
    {
        Prog c = *this;
        c.p.percussion_volume = soft;
        c.p.flags |= FL_PRCVOL;
        return c;
    }
    constexpr Prog percussionFast(bool fast) const
    {
        Prog c = *this;
        c.p.percussion_speed = fast;
        c.p.flags |= FL_PRCSPD;
        return c;
    }
    constexpr Prog percussionSecond(bool second) const
    {
        Prog c = *this;
        c.p.percussion_harmonic = second;
        c.p.flags |= FL_PRCHRM;
        return c;
    }
    constexpr Prog overdrive(bool on) const
    {
        Prog c = *this;
        c.p.overdrive = on;
        c.p.flags |= FL_OVRSEL;
        return c;
    }
    // Slow is stored as 0, the same as an unset field, so only the flag tells a request for slow
    // from no request at all.
    constexpr Prog rotary(int16_t speed) const
    {
        Prog c = *this;
        c.p.rotary_speed = speed;
        c.p.flags |= FL_ROTSPD;
        return c;
    }
    constexpr Prog reverb(float mix) const
    {
        Prog c = *this;
        c.p.reverb_mix = mix;
        c.p.flags |= FL_RVBMIX;
        return c;
    }
    constexpr Prog lowerSplit(int16_t note) const
    {
        Prog c = *this;
        c.p.lower_split = note;
        c.p.flags |= FL_KSPLTL;
        return c;
    }
    constexpr Prog pedalSplit(int16_t note) const
    {
        Prog c = *this;
        c.p.pedal_split = note;
        c.p.flags |= FL_KSPLTP;
        return c;
    }
    // The shift is signed and counted in semitones; the built-in pedal splits use -12, one octave
    // down.
    constexpr Prog pedalSplitTranspose(int16_t semitones) const
    {
        Prog c = *this;
        c.p.pedal_split_transpose = semitones;
        c.p.flags |= FL_TRA_PD;
        return c;
    }
    // Values kept in the record without their flag bits: installation ignores them.
    constexpr Prog unflaggedVibratoAndPercussion(uint8_t v, bool perc) const
    {
        Prog c = *this;
        c.p.vibrato = v;
        c.p.vibrato_routing = routeUpper;
        c.p.percussion = perc;
        c.p.percussion_volume = 1;
        c.p.percussion_speed = 1;
        return c;
    }
};

// The low seven bits hold the number 1..3 and the top bit selects chorus, so C3 is 0x83 and V3 is
// 0x03. Installation masks the top bit off to get the number back.
constexpr uint8_t V1 = 1, V2 = 2, V3 = 3;
constexpr uint8_t C1 = vibratoChorusBit | 1, C2 = vibratoChorusBit | 2, C3 = vibratoChorusBit | 3;

// Starts from an all-zero array, so the slots that receive no entry have FL_INUSE clear and
// installing them does nothing.
constexpr std::array<programme, numProgrammes> buildDefaults()
{
    std::array<programme, numProgrammes> t {};
    // Position decides the slot: the first entry lands in slot 1. Inserting or removing an entry
    // shifts the slot of all those after it, and with that the MIDI program number that selects
    // them.
    const Prog table[] = {
        // 1..26: upper-manual registrations
        Prog("Jazz 1 all").upper("888000000").vibrato(C3).vibratoUpper(true).percussion(true)
            .percussionSoft(true).percussionFast(true).percussionSecond(false).overdrive(true).rotary(rotarySlow),
        Prog("Jazz 2").upper("888000000").percussion(true).percussionSoft(false).percussionFast(true)
            .percussionSecond(false),
        Prog("Jazz 3").upper("838000000").percussion(true).percussionSoft(true).percussionFast(true)
            .percussionSecond(false),
        Prog("Ballad").upper("808000000").vibrato(C3).vibratoUpper(true).rotary(rotarySlow),
        Prog("Standard B").upper("888000000"),
        Prog("Full organ").upper("888888888"),
        Prog("Gospel").upper("888000008"),
        Prog("Gospel full").upper("888808008").rotary(rotaryFast),
        Prog("Rock").upper("888800000").overdrive(true),
        Prog("Rock full").upper("888888888").overdrive(true).rotary(rotaryFast),
        Prog("Blues").upper("888600000").percussion(true).percussionSecond(true),
        Prog("Soul").upper("888400000"),
        Prog("Theatre").upper("868600448").vibrato(V3).vibratoUpper(true),
        Prog("Flutes").upper("008806000"),
        Prog("Strings").upper("004564320"),
        Prog("Reeds").upper("008866440"),
        Prog("Mellow").upper("006400000"),
        Prog("Bright").upper("008808888"),
        Prog("Clarinet").upper("008080800"),
        Prog("Sweet").upper("007600000").vibrato(C2).vibratoUpper(true),
        Prog("Percussive").upper("888000000").percussion(true).percussionFast(true).percussionSecond(true),
        Prog("Silence").upper("000000000"),
        Prog("8' solo").upper("008000000"),
        Prog("16' and 8'").upper("808000000"),
        Prog("Church").upper("886600000"),
        Prog("Reed solo").upper("008888800"),
        // 27..63: one function each
        Prog("Reverb  0").reverb(0.0f),
        Prog("Reverb 16").reverb(0.16f),
        Prog("Reverb 25").reverb(0.25f),
        Prog("Reverb 33").reverb(0.33f),
        Prog("Reverb 50").reverb(0.5f),
        Prog("Percussion OFF").percussion(false),
        Prog("Percussion ON").percussion(true),
        Prog("Percussion SOFT").percussionSoft(true),
        Prog("Percussion NORMAL").percussionSoft(false),
        Prog("Percussion FAST").percussionFast(true),
        Prog("Percussion SLOW").percussionFast(false),
        Prog("P.Harmonic 2nd").percussionSecond(true),
        Prog("P.Harmonic 3rd").percussionSecond(false),
        Prog("Overdrive OFF").overdrive(false),
        Prog("Overdrive ON").overdrive(true),
        Prog("Vibrato V1").vibrato(V1),
        Prog("Vibrato V2").vibrato(V2),
        Prog("Vibrato V3").vibrato(V3),
        Prog("Vibrato C1").vibrato(C1),
        Prog("Vibrato C2").vibrato(C2),
        Prog("Vibrato C3").vibrato(C3),
        Prog("Vib lower on").vibratoLower(true),
        Prog("Vib lower off").vibratoLower(false),
        Prog("Vib upper on").vibratoUpper(true),
        Prog("Vib upper off").vibratoUpper(false),
        Prog("Rotary STOP").rotary(rotaryStop),
        Prog("Rotary SLOW").rotary(rotarySlow),
        Prog("Rotary FAST").rotary(rotaryFast),
        Prog("Random").upper("888000000").random(),
        Prog("Random").upper("888000000").random(),
        Prog("Lowr/Upr Split").lowerSplit(58),
        Prog("Pd/Lw/Up Split").lowerSplit(66).pedalSplit(48).pedalSplitTranspose(-12),
        Prog("Pdal/Upr Split").pedalSplit(54).pedalSplitTranspose(-12),
        Prog("No split").lowerSplit(0).pedalSplit(0),
        Prog("Brassy pedals").pedals("888444221"),
        Prog("Hollow pedals").pedals("806300000"),
        Prog("Cute pedals").pedals("648260002"),
        // 64..81: lower-manual stops
        Prog("L:Cello").lower("004545440"),
        Prog("L:Viola").lower("003444220"),
        Prog("L:Clarinet").lower("007373430"),
        Prog("L:Oboe").lower("004686400"),
        Prog("L:Bassoon").lower("408764200"),
        Prog("L:Flute 8'").lower("008400000"),
        Prog("L:Flute 4'").lower("000840000"),
        Prog("L:Diapason").lower("008765432"),
        Prog("L:Dulciana").lower("004321000"),
        Prog("L:Horn").lower("006764300"),
        Prog("L:Trombone").lower("608876540"),
        Prog("L:Vox Humana").lower("005363200"),
        Prog("L:Gamba").lower("003566540"),
        Prog("L:Salicional").lower("003455430"),
        Prog("L:Gedackt").lower("006050300"),
        Prog("L:Tibia").lower("008200000"),
        Prog("L:Open Flute").lower("007540000"),
        Prog("L:Accompaniment").lower("006644000"),
        // 82..99: upper-manual stops
        Prog("U:Stopped Flute").upper("005320000"),
        Prog("U:Open Flute").upper("007540000"),
        Prog("U:Piccolo").upper("000008000"),
        Prog("U:Tibia").upper("008200000"),
        Prog("U:Oboe").upper("004686400"),
        Prog("U:Clarinet").upper("008080800"),
        Prog("U:Cello").upper("004545440"),
        Prog("U:Trumpet").upper("006876540"),
        Prog("U:Cornet").upper("006868600"),
        Prog("U:French Horn").upper("008740000"),
        Prog("U:Tuba").upper("806540000"),
        Prog("U:Diapason").upper("008765432"),
        Prog("U:Violin").upper("003567860"),
        Prog("U:Vox Humana").upper("005363200"),
        Prog("U:Kinura").upper("000467868"),
        Prog("U:Saxophone").upper("008685640"),
        Prog("U:Bells").upper("000800606"),
        Prog("U:Full Swell").upper("888877766"),
        // 100..110: upper-manual registrations
        Prog("Whistle").upper("800000008"),
        Prog("Chorale").upper("870000000").rotary(rotarySlow),
        Prog("Ballroom").upper("808808008").vibrato(V2).vibratoUpper(true),
        Prog("Groove").upper("888000000").percussion(true).percussionFast(true).rotary(rotaryFast),
        Prog("Shuffle").upper("888300000").overdrive(true),
        Prog("Funk").upper("880000000").percussion(true).percussionSecond(false),
        Prog("Bebop").upper("808000000").percussion(true).percussionSoft(true).percussionSecond(false),
        Prog("Swing").upper("888400008"),
        Prog("Pastel").upper("004400000").vibrato(C1).vibratoUpper(true),
        Prog("Reggae").upper("808000008").unflaggedVibratoAndPercussion(C3, true),
        Prog("Waa-waa (2nd bar)").upper("888800000").percussionSoft(true).percussionFast(true)
            .percussionSecond(false),
    };
    static_assert(sizeof table / sizeof table[0] == 110, "slots 1..110 hold programmes");
    // The shift by one keeps slot 0 empty: table[0] goes to slot 1 and table[109] to slot 110.
    for (int i = 0; i < 110; ++i)
        t[static_cast<size_t>(i) + 1] = table[i].p;
    return t;
}

} // namespace

// The extern declaration in the header gives this constant external linkage, which a constexpr
// variable would not otherwise have at namespace scope.
constexpr std::array<programme, numProgrammes> defaultprogrammes = buildDefaults();

// Gives each module its own writable copy of the built-in table, since installing a random
// programme writes its drawbars back into the record. The caller owns the result and releases it
// with freeProgs.
progs_module* allocProgs()
{
    auto* p = static_cast<progs_module*>(calloc(1, sizeof(progs_module)));
    if (!p)
        return nullptr;
    // With an offset of 1, MIDI program 0 selects slot 1, the first built-in programme, and
    // program 127 selects slot 128.
    p->controller_offset = 1;
    p->last_programme = -1;
    memcpy(p->programmes, defaultprogrammes.data(), sizeof p->programmes);
    return p;
}

void freeProgs(progs_module* p)
{
    // Pairs with the calloc in allocProgs, so delete must not be used here; a null pointer is
    // accepted and ignored.
    free(p);
}

// Stores the offset only after it has been read and found to be 0 or 1. Any result of the lookup
// other than 1 is passed straight back, and an out-of-range number is reported and gives -1; in
// both cases the earlier offset stays in force.
int pgmConfig(progs_module* p, const configfile_context* cfg)
{
    int v = 0;
    const int rv = getConfigParameter_i("pgm.controller.offset", cfg, &v);
    if (rv != 1)
        return rv;
    if (v != 0 && v != 1) {
        configIntOutOfRange(cfg, 0, 1);
        return -1;
    }
    p->controller_offset = v;
    return 1;
}

const config_doc_row* pgmDoc()
{
    // Static storage keeps the rows valid after the return, so callers must not free them. The
    // sentinel row marks the end and has to stay last.
    static const config_doc_row doc[] = {
        { "pgm.controller.offset", CFG_INT, "1",
          "Compensate for MIDI controllers that number the programs from 1 to 128. Internally we use 0-127, as "
          "does MIDI. range: [0,1]",
          "", 0, 0, 0 },
        DOC_SENTINEL,
    };
    return doc;
}

/* ---- installation ---------------------------------------------------------- */

namespace {

// The knob reads back 46 n - 46 as Vn and 46 n - 23 as Cn.
int vibratoKnobValue(uint8_t vibrato)
{
    // Strips the chorus bit to leave n. V1 to V3 give 0, 46 and 92, and C1 to C3 give 23, 69 and
    // 115, so the two kinds alternate along the knob. The formula needs n in 1..3: n = 0 without
    // chorus would give -46, which is why the caller checks first.
    const int n = vibrato & 0x7F;
    return vibrato & vibratoChorusBit ? 46 * n - 23 : 46 * n - 46;
}

// Overwrites nine settings in place; the remainder by 9 keeps each at 8 or below, the fully-out
// position.
void randomise(int* settings)
{
    for (int d = 0; d < 9; ++d)
        settings[d] = drawRandom() % 9;
}

} // namespace

// Finds the slot, then applies just the fields whose flag bits are set, so a programme is a
// partial change on top of the current sound. Drawbars, percussion enable, splits and transposes
// go to setters directly; the remaining settings are sent as controller values through named
// control functions.
void installProgram(const midi_targets* targets, unsigned program)
{
    corvanthe_modules* modules = targets->modules;
    progs_module* progs = targets->progs;
    midicfg_module* midicfg = targets->midicfg;
    tonegen_module* tonegen = modules->tonegen;
    control_function_table* controls = modules->controls;
    if (!progs || !midicfg || !tonegen)
        return;
    // The sum is made in a wider type so that a very large program number can't wrap round to a
    // valid slot. Program 57 with offset 1 gives slot 58, "Pd/Lw/Up Split"; program 0 with offset
    // 0 gives slot 0, which the next test rejects.
    const unsigned long long slot = static_cast<unsigned long long>(program) + static_cast<unsigned>(progs->controller_offset);
    if (slot < 1 || slot >= numProgrammes)
        return;
    // A reference, not a copy, so the random drawbars drawn below stay in the table.
    programme& p = progs->programmes[slot];
    const uint32_t f = p.flags;
    if (!(f & FL_INUSE))
        return;

    // Must come before the setDrawBars calls, which pass on the values drawn here. The stored
    // registration is replaced, so "888000000" in a random programme serves only as a starting
    // value, and each installation draws again.
    if (f & FL_DRWRND) {
        if (f & FL_DRAWBR)
            randomise(p.upper_drawbars);
        if (f & FL_LOWDRW)
            randomise(p.lower_drawbars);
        if (f & FL_PDLDRW)
            randomise(p.pedal_drawbars);
    }
    // The second argument picks the drawbar set: 0 upper, 1 lower, 2 pedals.
    if (f & FL_DRAWBR)
        setDrawBars(modules, 0, p.upper_drawbars);
    if (f & FL_LOWDRW)
        setDrawBars(modules, 1, p.lower_drawbars);
    if (f & FL_PDLDRW)
        setDrawBars(modules, 2, p.pedal_drawbars);

    // The number is checked before it is converted, and -1 marks one outside 1..3, for which no
    // knob value is sent. This is worked out even when the programme sets no vibrato, so a zero
    // field is normal here.
    const int knob = (p.vibrato & 0x7F) >= 1 && (p.vibrato & 0x7F) <= 3 ? vibratoKnobValue(p.vibrato) : -1;
    if ((f & FL_VIBRATO) && knob >= 0)
        callMIDIControlFunction(controls, "vibrato.knob", knob);
    // Each switch keeps the other manual's routing bit as it is.
    if (f & FL_VCRUPR) {
        const int r = getVibratoRouting(tonegen);
        // Routing is a two-bit number scaled by 32, giving 0, 32, 64 or 96. If the lower manual is
        // on now (1) and the programme turns the upper on (2), the sum is 3 and 96 is sent.
        callMIDIControlFunction(controls, "vibrato.routing", ((r & routeLower) + (p.vibrato_routing & routeUpper)) * 32);
    }
    if (f & FL_VCRLWR) {
        const int r = getVibratoRouting(tonegen);
        // The mirror case: with both manuals on (3) and the lower one being turned off, the kept
        // upper bit gives 2 and 64 is sent.
        callMIDIControlFunction(controls, "vibrato.routing", ((r & routeUpper) + (p.vibrato_routing & routeLower)) * 32);
    }
    if (f & FL_PRCENA) {
        setPercussionEnabled(tonegen, p.percussion);
        callMIDIControlFunction(controls, "percussion.enable", p.percussion ? 127 : 0);
    }
    // Two-way settings are sent as the ends of the controller range. Here 127 means soft; for the
    // decay below it means fast, and for the harmonic it means second.
    if (f & FL_PRCVOL)
        callMIDIControlFunction(controls, "percussion.volume", p.percussion_volume ? 127 : 0);
    if (f & FL_PRCSPD)
        callMIDIControlFunction(controls, "percussion.decay", p.percussion_speed ? 127 : 0);
    if (f & FL_PRCHRM)
        callMIDIControlFunction(controls, "percussion.harmonic", p.percussion_harmonic ? 127 : 0);
    if (f & FL_OVRSEL)
        callMIDIControlFunction(controls, "overdrive.enable", p.overdrive ? 127 : 0);
    // Spreads the three speeds over the controller range: slow 0 gives 0, stop 1 gives 63.5,
    // rounded up to 64, and fast 2 gives 127. Without the ceil, stop would be sent as 63.
    if (f & FL_ROTSPD)
        callMIDIControlFunction(controls, "rotary.speed-preset", static_cast<int>(ceil(p.rotary_speed * 63.5)));
    // Scales 0..1 to 0..127 and drops the fraction: a mix of 0.5 gives 63.5 and is sent as 63.
    if (f & FL_RVBMIX)
        callMIDIControlFunction(controls, "reverb.mix-preset", static_cast<int>(p.reverb_mix * 127.0));

    // Gathers split points and split transposes into a single call, with the mask saying which
    // arguments count. All five values are passed regardless, so an unflagged 0 must be told apart
    // by its missing mask bit. "Pd/Lw/Up Split" sets the two note bits and the pedal transpose
    // bit, with pedal split 48, lower split 66 and pedal shift -12.
    if (f & (FL_KSPLTL | FL_KSPLTP | FL_TRA_PD | FL_TRA_LM | FL_TRA_UM)) {
        int mask = 0;
        if (f & FL_KSPLTP)
            mask |= splitPedalNote;
        if (f & FL_KSPLTL)
            mask |= splitLowerNote;
        if (f & FL_TRA_PD)
            mask |= splitPedalTranspose;
        if (f & FL_TRA_LM)
            mask |= splitLowerTranspose;
        if (f & FL_TRA_UM)
            mask |= splitUpperTranspose;
        setKeyboardSplitMulti(midicfg, mask, p.pedal_split, p.lower_split, p.pedal_split_transpose,
                              p.lower_split_transpose, p.upper_split_transpose);
    }
    // These transposes are separate from the split transposes above: one general value, then A for
    // the upper manual, B for the lower and C for the pedals. No Prog method sets their flags, so
    // the built-in programmes leave them untouched.
    if (f & FL_TRANSP)
        setKeyboardTranspose(midicfg, p.transpose);
    if (f & FL_TRCH_A)
        setKeyboardTransposeA(midicfg, p.upper_transpose);
    if (f & FL_TRCH_B)
        setKeyboardTransposeB(midicfg, p.lower_transpose);
    if (f & FL_TRCH_C)
        setKeyboardTransposeC(midicfg, p.pedal_transpose);
}
