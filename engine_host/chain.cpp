// The engine instance's modules: what the headless factory builds plus the
// host's MIDI configuration and programme table, the per-chunk signal path,
// the direct parameters and the documentation of every key.
#include "chain.h"

#include "../engine/amp.h"
#include "../engine/engineLog.h"
#include "../engine/eq.h"
#include "../engine/eqcomp.h"
#include "../engine/overdrive.h"
#include "../engine/reverb.h"
#include "../engine/tonegen.h"
#include "../engine/vibrato.h"
#include "../engine/whirl.h"
#include "engine_instance.h"
#include "fragments.h"
#include "midi.h"
#include "midiDispatch.h"
#include "program.h"

#include <cstdio>

// The pedal's buses sound 1.4 times louder at every drawbar setting, so the
// bass holds its own against two manuals.
static constexpr float pedalBoost = 1.4f;
// Both ends are inclusive, so 18 to 26 makes nine buses.
static constexpr int firstPedalBus = 18;
static constexpr int lastPedalBus = 26;

// Adapts midiConfig to the parser's untyped claimer signature. The cast holds only because
// joinHostParts registers this function together with the midicfg pointer; the two must stay
// paired.
static int claimMidiKey(void* midicfg, const configfile_context* cfg)
{
    return midiConfig(static_cast<midicfg_module*>(midicfg), cfg);
}

static int claimProgrammeKey(void* progs, const configfile_context* cfg)
{
    return pgmConfig(static_cast<progs_module*>(progs), cfg);
}

// Folds every non-zero result of the programme reader into -1, so the parser sees just two
// outcomes, 0 and -1.
static int readProgrammes(void* progs, FILE* file, const char* path)
{
    return readProgrammeStream(static_cast<progs_module*>(progs), file, path) == 0 ? 0 : -1;
}

// The MIDI configuration is attempted only once the programme table exists, so the single null
// test on midicfg catches either failure. Nothing is registered with the parser until both exist,
// so a failure leaves no claimer holding a freed pointer.
const char* joinHostParts(corvanthe_modules* modules, midicfg_module** midicfg, progs_module** progs)
{
    *progs = allocProgs();
    *midicfg = *progs ? allocMidiCfg(modules->controls) : nullptr;
    if (!*midicfg) {
        // A null programme table here means the first allocation failed, a non-null one the
        // second. The text must be chosen before the table is freed and its pointer reset.
        const char* failure = *progs ? "Failed to allocate midicfg" : "Failed to allocate progs";
        freeProgs(*progs);
        *progs = nullptr;
        return failure;
    }
    addConfigClaimer(&modules->claimers, claimMidiKey, *midicfg);
    addConfigClaimer(&modules->claimers, claimProgrammeKey, *progs);
    setProgrammeReader(&modules->claimers, readProgrammes, *progs);
    return nullptr;
}

const char* chainAllocate(corvanthe_engine* e)
{
    const char* failure = nullptr;
    // The assignment inside the condition is intended: joinHostParts returns null for success, and
    // it runs only if allocModules succeeded. Either way a failure leaves its text in failure for
    // the report below.
    if (allocModules(&e->modules, allSoundModules, &failure)
        && !(failure = joinHostParts(&e->modules, &e->midicfg, &e->progs)))
        return nullptr;
    report_engine_error(e, failure);
    // The host's own two parts need no release here, because joinHostParts frees what it took
    // before it returns a failure.
    freeModules(&e->modules);
    return failure;
}

// Needs the midicfg that chainAllocate creates, and runs before the configuration file is read, so
// that the file's settings are applied after the defaults and not before them.
void chainPrimeControllers(corvanthe_engine* e)
{
    initControllerTable(e->midicfg);
    midiPrimeControllerMapping(e->midicfg);
}

// Meant to run once for each instance, after the configuration has been read. It returns nothing:
// an amplifier or equaliser that fails to initialise is reported, and creation carries on.
void chainBuild(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    buildModules(&m, e->config.sample_rate);

    // Scales in place every gain of each pedal bus, so a gain of 0.5 becomes 0.7 and a zero stays
    // zero. It has to follow buildModules, and repeating the loop on the same gains would compound
    // the boost to 1.96.
    for (int bus = firstPedalBus; bus <= lastPedalBus; ++bus)
        for (float& gain : m.tonegen->drawbarGains[bus])
            gain *= pedalBoost;
    engineLog("[Corvanthe] Pedal volume boosted by %.1fx (buses %d-%d)\n", pedalBoost, firstPedalBus, lastPedalBus);

    initMidiTables(e->midicfg);

    // The amplifier's starting values are fixed here; only the sample rate and buffer size come
    // from the instance's configuration. Later changes go through chainSetAmp.
    const amp_config amp { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 0, false };
    if (amp_init(&amp, e->config.sample_rate, e->config.buffer_size) != 0)
        report_engine_error(e, "Failed to initialize amp processor");
    if (eq_init(e->config.sample_rate) != 0)
        report_engine_error(e, "Failed to initialize EQ processor");

    // Start registration: 16', 5 1/3' and 8' out on the manuals, 16' and 8'
    // on the pedal (setting 8 = drawbar fully out).
    static const int manualStart[numDrawbarSettings] = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    static const int pedalStart[numDrawbarSettings] = { 8, 8, 0, 0, 0, 0, 0, 0, 0 };
    setDrawBars(&m, 0, manualStart);
    setDrawBars(&m, 1, manualStart);
    setDrawBars(&m, 2, pedalStart);
}

// The caller must have stopped the stream first, since a callback would still use these modules.
// The MIDI configuration was allocated on the module set's controls, so it goes before the set
// itself. The host pointers are nulled so that later null tests see them gone.
void chainFree(corvanthe_engine* e)
{
    amp_cleanup();
    eq_cleanup();
    freeMidiCfg(e->midicfg);
    e->midicfg = nullptr;
    freeProgs(e->progs);
    e->progs = nullptr;
    freeModules(&e->modules);
}

// The length passed is always 3, so all three bytes must be readable even for messages that use
// two, such as a programme change.
void chainDispatch(corvanthe_engine* e, const unsigned char bytes[3])
{
    const midi_targets targets { &e->modules, e->midicfg, e->progs };
    parse_raw_midi_data(&targets, bytes, 3);
}

// Each stage reads the block the previous one wrote, and the signal becomes stereo only at
// whirlProc. The work blocks hold chunkFrames samples, so a larger n would run past their ends.
void chainRenderChunk(corvanthe_engine* e, int n)
{
    corvanthe_modules& m = e->modules;
    tonegen_module* t = m.tonegen;
    // With 28 samples left over and n at 100, this copies those 28, renders a new fragment, copies
    // its first 72 and leaves 56 for the next chunk.
    takeFromFragments(e->fragment_block, chunkFrames, &e->fragment_left, e->generator_block, n,
                      [t](float* fragment) { oscGenerateFragment(t, fragment); });
    preamp(m.preamp, e->generator_block, e->preamp_block, n);
    reverb(m.reverb, e->preamp_block, e->reverb_block, n);
    whirlProc(m.whirl, e->reverb_block, e->rotary_left, e->rotary_right, static_cast<size_t>(n));
}

// The equaliser's sections run in the amplifier's pass, their recursions
// beside the amplifier's; the samples are those of the two passes.
void chainProcessBlock(float* interleaved, int frames)
{
    // The three pointers are read only when eq_sections returns true; otherwise the array stays
    // unused and the equaliser makes its own pass.
    stereo_biquad* eq[3];
    if (eq_sections(eq)) {
        amp_process_then(interleaved, interleaved, frames, eq);
    } else {
        // The amplifier comes first here, as in the combined pass; swapping the two calls would
        // make the branches sound different.
        amp_process(interleaved, interleaved, frames);
        eq_process(interleaved, interleaved, frames);
    }
}

// There is no default case, so a value outside the enumeration changes nothing. A new
// rotor_parameter needs its own case here.
void chainSetRotor(corvanthe_engine* e, rotor_parameter parameter, float value)
{
    whirl_module* w = e->modules.whirl;
    switch (parameter) {
    case rotorHornSlowRpm:
        whirlSetHornSlowRpm(w, value);
        break;
    case rotorHornFastRpm:
        whirlSetHornFastRpm(w, value);
        break;
    case rotorDrumSlowRpm:
        whirlSetDrumSlowRpm(w, value);
        break;
    case rotorDrumFastRpm:
        whirlSetDrumFastRpm(w, value);
        break;
    case rotorHornAcceleration:
        whirlSetHornAcceleration(w, value);
        break;
    case rotorHornDeceleration:
        whirlSetHornDeceleration(w, value);
        break;
    case rotorDrumAcceleration:
        whirlSetDrumAcceleration(w, value);
        break;
    case rotorDrumDeceleration:
        whirlSetDrumDeceleration(w, value);
        break;
    }
}

void chainSetKeyclick(corvanthe_engine* e, float level)
{
    setKeyclickGain(e->modules.tonegen, level);
}

// Takes no engine handle, so the setting is not tied to one instance.
void chainSetAmp(amp_param_id parameter, float value)
{
    amp_set_param(parameter, value);
}

const char* chainAmpCabinetName(int index)
{
    return amp_get_cabinet_name(index);
}

void chainSetEq(eq_band band, float value)
{
    switch (band) {
    case eqBandLow: eq_set_low(value); break;
    case eqBandMid: eq_set_mid(value); break;
    case eqBandHigh: eq_set_high(value); break;
    }
}

float chainGetEq(eq_band band)
{
    switch (band) {
    case eqBandLow: return eq_get_low();
    case eqBandMid: return eq_get_mid();
    case eqBandHigh: return eq_get_high();
    }
    // Reached only when band is none of the three enumerators.
    return 0.0f;
}

void dumpConfigDoc()
{
    printf("Configuration keys are written as key=value, one per line.\n"
           "The letter after each key gives the type of its value:\n"
           "  S text, D real number (also used for decibels), F real number, I integer.\n"
           "A '*' marks a key that is also a controller function, which MIDI can move.\n"
           "The default follows in parentheses; '?' when there is none.\n\n");

    // Pairs each heading with the function that supplies its rows; a module's keys are printed
    // only if it has an entry here, in this order.
    static const struct {
        const char* title;
        const config_doc_row* (*doc)();
    } tables[] = {
        { "Main", mainDoc },
        { "MIDI Parser", midiDoc },
        { "MIDI Program Parser", pgmDoc },
        { "Tone Generator", oscDoc },
        { "Vibrato Effect", scannerDoc },
        { "Preamp/Overdrive Effect", ampDoc },
        { "Leslie Cabinet Effect", whirlDoc },
        { "Reverb Effect", reverbDoc },
    };
    for (const auto& t : tables)
        formatDoc(t.title, t.doc());

    printf("Filter Types (for Leslie):\n");
    for (unsigned type = 0; type < numFilterTypes; ++type)
        printf("  %d    %s\n", type, eqGetTypeString(type));
    printf("The gain parameter does not apply to low-pass filters.\n\n");

    // This list is written by hand and not drawn from the controller table, so a function added or
    // renamed elsewhere must be changed here too.
    printf("Controller functions that are not configuration keys:\n"
           "  upper.drawbar16 .. upper.drawbar1, lower.drawbar16 .. lower.drawbar1,\n"
           "  pedal.drawbar16 .. pedal.drawbar1: the drawbars, 0 pulled out (loudest) to 127 pushed in\n"
           "  rotary.speed-preset, rotary.speed-toggle, rotary.speed-select: rotary speaker speed\n"
           "  swellpedal1, swellpedal2: the expression (swell) pedals\n"
           "  vibrato.knob, vibrato.routing, vibrato.upper, vibrato.lower: vibrato and chorus\n"
           "  percussion.enable, percussion.decay, percussion.harmonic, percussion.volume: percussion\n"
           "  overdrive.enable, overdrive.character, overdrive.inputgain, overdrive.outputgain: overdrive\n\n");
}
