#include "vibrato.h"

#include "controlFunctions.h"
#include "cfgParser.h"
#include "modules.h"
#include "tonegen.h"

#include <cmath>
#include <cstring>
#include <numbers>

static constexpr uint32_t phaseMask = (static_cast<uint32_t>(scannerTableSteps) << 16) - 1;
static constexpr uint32_t ringMask = scannerRingSize - 1;
static constexpr float chorusMixGain = 0.70710677f;  // -3 dB on each of the two summed signals

/* ---- building ------------------------------------------------------------ */

// 16.16 phase step that runs through the whole table rateHz times a second.
static uint32_t phaseIncrementFor(double rateHz, double sampleRate)
{
    return static_cast<uint32_t>(rateHz * scannerTableSteps / sampleRate * 65536.0);
}

// Delay 1 + depth + depth * sin: it sweeps between 1 and 1 + 2 * depth samples
// and never reaches 0, so a sample is always written ahead of the read slot.
static void buildOffsetTable(uint32_t* table, double depthSamples)
{
    for (int i = 0; i < scannerTableSteps; ++i) {
        const double delay = depthSamples * std::sin(2.0 * std::numbers::pi * i / scannerTableSteps) + depthSamples + 1.0;
        table[i] = static_cast<uint32_t>(65536.0 * delay);
    }
}

void reset_vibrato(vibrato_scanner* v)
{
    v->currentTable = v->offsetTableV3;
    v->phase = 0;
    v->phaseIncrement = 0;
    v->position = 511;
    v->depthV1Samples = 3.0;
    v->depthV2Samples = 6.0;
    v->depthV3Samples = 9.0;
    v->rateHz = 7.25;
    v->chorus = 0;
}

void resetVibrato(tonegen_module* t)
{
    reset_vibrato(&t->scanner);
}

void init_vibrato(vibrato_scanner* v)
{
    v->phaseIncrement = phaseIncrementFor(v->rateHz, SampleRateD);
    memset(v->ring, 0, sizeof v->ring);
    buildOffsetTable(v->offsetTableV1, v->depthV1Samples);
    buildOffsetTable(v->offsetTableV2, v->depthV2Samples);
    buildOffsetTable(v->offsetTableV3, v->depthV3Samples);
    v->chorus = 0;
}

void initVibrato(tonegen_module* t, control_function_table* controls)
{
    init_vibrato(&t->scanner);
    useMIDIControlFunction(controls, "vibrato.knob", setVibratoFromMIDI, t);
    useMIDIControlFunction(controls, "vibrato.routing", setVibratoRoutingFromMIDI, t);
    useMIDIControlFunction(controls, "vibrato.upper", setVibratoUpperFromMIDI, t);
    useMIDIControlFunction(controls, "vibrato.lower", setVibratoLowerFromMIDI, t);
}

/* ---- rendering ----------------------------------------------------------- */

void vibratoProc(vibrato_scanner* v, const float* input, float* output, size_t count)
{
    const uint32_t* const table = v->currentTable;
    const uint32_t increment = v->phaseIncrement;
    const bool chorus = v->chorus != 0;
    float* const ring = v->ring;
    uint32_t phase = v->phase;
    uint32_t position = v->position;

    for (size_t i = 0; i < count; ++i) {
        const float x = input[i];
        const uint32_t delay = table[phase >> 16];
        const uint32_t k = ((position << 16) + delay) >> 16;
        const float f = static_cast<float>(delay & 0xFFFF) / 65536.0f;
        // Interpolation on the writing side: the sample is shared between the
        // two slots that straddle its delayed time.
        ring[k & ringMask] += x - f * x;
        ring[(k + 1) & ringMask] += f * x;

        output[i] = chorus ? (x + ring[position]) * chorusMixGain : ring[position];
        ring[position] = 0.0f;
        position = (position + 1) & ringMask;
        phase = (phase + increment) & phaseMask;
    }

    v->phase = phase;
    v->position = position;
}

/* ---- controller functions ------------------------------------------------ */

static void reportRouting(tonegen_module* t, const char* name, unsigned value)
{
    if (t->controls)
        notifyControlChangeByName(t->controls, name, value);
}

void setVibratoFromMIDI(void* module, unsigned char v)
{
    vibrato_scanner* s = &static_cast<tonegen_module*>(module)->scanner;
    // Six knob positions of 23 values each; the last one is shorter.
    switch (v / 23) {
    case 0: s->currentTable = s->offsetTableV1; s->chorus = 0; break;
    case 1: s->currentTable = s->offsetTableV1; s->chorus = scannerChorus; break;
    case 2: s->currentTable = s->offsetTableV2; s->chorus = 0; break;
    case 3: s->currentTable = s->offsetTableV2; s->chorus = scannerChorus; break;
    case 4: s->currentTable = s->offsetTableV3; s->chorus = 0; break;
    case 5: s->currentTable = s->offsetTableV3; s->chorus = scannerChorus; break;
    default: break;
    }
}

void setVibratoRoutingFromMIDI(void* module, unsigned char v)
{
    auto* t = static_cast<tonegen_module*>(module);
    if (v >= 128)
        return;
    // Four ranges of 32: off, lower only, upper only, both.
    const int index = v >> 5;
    setVibratoUpper(t, index & 2);
    setVibratoLower(t, index & 1);
    const int routing = getVibratoRouting(t);
    reportRouting(t, "vibrato.upper", (routing & routeUpperVibrato) ? 127 : 0);
    reportRouting(t, "vibrato.lower", (routing & routeLowerVibrato) ? 127 : 0);
}

// The reported value selects the same routing through "vibrato.routing".
static void reportRoutingSelector(tonegen_module* t)
{
    reportRouting(t, "vibrato.routing", static_cast<unsigned>(getVibratoRouting(t)) << 5);
}

void setVibratoUpperFromMIDI(void* module, unsigned char v)
{
    auto* t = static_cast<tonegen_module*>(module);
    setVibratoUpper(t, v >= 64);
    reportRoutingSelector(t);
}

void setVibratoLowerFromMIDI(void* module, unsigned char v)
{
    auto* t = static_cast<tonegen_module*>(module);
    setVibratoLower(t, v >= 64);
    reportRoutingSelector(t);
}

/* ---- configuration ------------------------------------------------------- */

// A depth read after the build also rebuilds its table, so a configuration
// file read at the end of engine creation still takes effect. The tables need
// no sample rate, and keys are read only while no audio is rendered.
static void setDepth(double* depthSamples, uint32_t* table, double value)
{
    *depthSamples = value;
    buildOffsetTable(table, value);
}

// A bad value of the first three keys answers 0, of the last one -1: each
// after the getter's message, leaving the scanner unchanged.
int scannerConfig(tonegen_module* t, const configfile_context* cfg)
{
    vibrato_scanner* v = &t->scanner;
    double d;
    if (getConfigParameter_dr("scanner.hz", cfg, &d, 4.0, 22.0) == 1) {
        v->rateHz = d;
        v->phaseIncrement = phaseIncrementFor(d, SampleRateD);
        return 1;
    }
    if (getConfigParameter_dr("scanner.modulation.v1", cfg, &d, 0.0, 12.0) == 1) {
        setDepth(&v->depthV1Samples, v->offsetTableV1, d);
        return 1;
    }
    if (getConfigParameter_dr("scanner.modulation.v2", cfg, &d, 0.0, 12.0) == 1) {
        setDepth(&v->depthV2Samples, v->offsetTableV2, d);
        return 1;
    }
    const int rv = getConfigParameter_dr("scanner.modulation.v3", cfg, &d, 0.0, 12.0);
    if (rv == 1)
        setDepth(&v->depthV3Samples, v->offsetTableV3, d);
    return rv;
}

const config_doc_row* scannerDoc()
{
    static const config_doc_row doc[] = {
        { "scanner.hz", CFG_DOUBLE, "7.25", "Frequency of the vibrato scanner", "Hz", 4, 22, 0.5 },
        { "scanner.modulation.v1", CFG_DOUBLE, "3.0", "Amount of modulation for vibrato/chorus 1 setting", "Hz", 0, 12,
          0.5 },
        { "scanner.modulation.v2", CFG_DOUBLE, "6.0", "Amount of modulation for vibrato/chorus 2 setting", "Hz", 0, 12,
          0.5 },
        { "scanner.modulation.v3", CFG_DOUBLE, "9.0", "Amount of modulation for vibrato/chorus 3 setting", "Hz", 0, 12,
          0.5 },
        DOC_SENTINEL,
    };
    return doc;
}
