// Creation order, the per-chunk signal path and the direct parameters of
// every sound module: the one place where the host calls into the modules.
#include "chain.h"

#include "../engine/amp.h"
#include "../engine/eq.h"
#include "../engine/overdrive.h"
#include "../engine/reverb.h"
#include "../engine/state.h"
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
static constexpr int firstPedalBus = 18;
static constexpr int lastPedalBus = 26;

// Frees the modules in the reverse order of their allocation.
static void freeAllocated(corvanthe_modules& m)
{
    freePreamp(m.preamp);
    m.preamp = nullptr;
    freeMidiCfg(m.midicfg);
    m.midicfg = nullptr;
    freeToneGenerator(m.tonegen);
    m.tonegen = nullptr;
    freeWhirl(m.whirl);
    m.whirl = nullptr;
    freeReverb(m.reverb);
    m.reverb = nullptr;
    freeProgs(m.progs);
    m.progs = nullptr;
    freeRunningConfig(m.state);
    m.state = nullptr;
}

bool chainAllocate(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    const char* failure = nullptr;
    if (!(m.state = allocRunningConfig()))
        failure = "Failed to allocate state";
    else if (!(m.progs = allocProgs()))
        failure = "Failed to allocate progs";
    else if (!(m.reverb = allocReverb()))
        failure = "Failed to allocate reverb";
    else if (!(m.whirl = allocWhirl()))
        failure = "Failed to allocate whirl";
    else if (!(m.tonegen = allocTonegen()))
        failure = "Failed to allocate tonegen";
    else if (!(m.midicfg = allocMidiCfg(m.state)))
        failure = "Failed to allocate midicfg";
    else if (!(m.preamp = allocPreamp()))
        failure = "Failed to allocate preamp";
    if (!failure)
        return true;
    report_engine_error(e, failure);
    freeAllocated(m);
    return false;
}

void chainPrimeControllers(corvanthe_engine* e)
{
    initControllerTable(e->modules.midicfg);
    midiPrimeControllerMapping(e->modules.midicfg);
}

void chainBuild(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    initToneGenerator(m.tonegen, m.midicfg);

    for (int bus = firstPedalBus; bus <= lastPedalBus; ++bus)
        for (float& gain : m.tonegen->drawbarGains[bus])
            gain *= pedalBoost;
    printf("[Corvanthe] Pedal volume boosted by %.1fx (buses %d-%d)\n", pedalBoost, firstPedalBus, lastPedalBus);

    initVibrato(m.tonegen, m.midicfg);
    initPreamp(m.preamp, m.midicfg);
    initReverb(m.reverb, m.midicfg, SampleRateD);
    initWhirl(m.whirl, m.midicfg, SampleRateD);
    initRunningConfig(m.state, m.midicfg);
    initMidiTables(m.midicfg);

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

void chainFree(corvanthe_engine* e)
{
    amp_cleanup();
    eq_cleanup();
    corvanthe_modules& m = e->modules;
    freeReverb(m.reverb);
    m.reverb = nullptr;
    freeWhirl(m.whirl);
    m.whirl = nullptr;
    freeToneGenerator(m.tonegen);
    m.tonegen = nullptr;
    freeMidiCfg(m.midicfg);
    m.midicfg = nullptr;
    freePreamp(m.preamp);
    m.preamp = nullptr;
    freeProgs(m.progs);
    m.progs = nullptr;
    freeRunningConfig(m.state);
    m.state = nullptr;
}

void chainDispatch(corvanthe_engine* e, const unsigned char bytes[3])
{
    parse_raw_midi_data(&e->modules, bytes, 3);
}

void chainRenderChunk(corvanthe_engine* e, int n)
{
    corvanthe_modules& m = e->modules;
    tonegen_module* t = m.tonegen;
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
    stereo_biquad* eq[3];
    if (eq_sections(eq)) {
        amp_process_then(interleaved, interleaved, frames, eq);
    } else {
        amp_process(interleaved, interleaved, frames);
        eq_process(interleaved, interleaved, frames);
    }
}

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
    return 0.0f;
}
