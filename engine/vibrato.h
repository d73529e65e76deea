// Vibrato and chorus scanner: a short delay line whose delay a sine sweeps at
// the scanner rate. Three sweep depths give V1, V2 and V3; each has a chorus
// form that mixes the undelayed signal with the swept one. Its state is a
// block inside the tone generator's record.
#pragma once

#include <cstddef>
#include <cstdint>

struct tonegen_module;
struct control_function_table;
struct configfile_context;
struct config_doc_row;

constexpr int scannerTableSteps = 2048;  // one sweep; a power of two so the phase wraps by masking
constexpr int scannerRingSize = 1024;    // delay ring; a power of two so positions wrap by masking

struct vibrato_scanner {
    // Delay in samples for every step of the sweep, unsigned 16.16 fixed point.
    uint32_t offsetTableV1[scannerTableSteps];
    uint32_t offsetTableV2[scannerTableSteps];
    uint32_t offsetTableV3[scannerTableSteps];
    const uint32_t* currentTable;  // one of the three, chosen by the knob
    uint32_t phase;                // 16.16; the whole part indexes the table
    uint32_t phaseIncrement;       // added once per sample
    uint32_t position;             // ring slot read (and cleared) next, 0..1023
    float ring[scannerRingSize];
    double depthV1Samples, depthV2Samples, depthV3Samples;
    double rateHz;
    int chorus;                    // 0 vibrato, 128 chorus
};

constexpr int scannerChorus = 128;

/* ---- lifecycle (engine-creation thread) ---- */

// Start values on a bare block: table V3, phase and increment 0, position 511,
// depths 3, 6 and 9 samples, rate 7.25 Hz, vibrato. Tables and ring untouched.
void reset_vibrato(vibrato_scanner* v);
// The same on the tone generator's own block; called by allocTonegen.
void resetVibrato(tonegen_module* t);
// Builds a bare block for SampleRateD: phase increment, cleared ring, the
// three delay tables from the depths, vibrato mode. The selected table, the
// phase and the ring position stay as they are.
void init_vibrato(vibrato_scanner* v);
// Builds the tone generator's block and registers "vibrato.knob",
// "vibrato.routing", "vibrato.upper" and "vibrato.lower" with m.
void initVibrato(tonegen_module* t, control_function_table* controls);

/* ---- rendering (audio thread) ---- */

// Passes count mono samples from input to output (separate buffers).
void vibratoProc(vibrato_scanner* v, const float* input, float* output, size_t count);

/* ---- controller functions (audio thread; module is the tonegen_module) ---- */

void setVibratoFromMIDI(void* t, unsigned char v);         // knob: V1 C1 V2 C2 V3 C3
void setVibratoRoutingFromMIDI(void* t, unsigned char v);  // both manuals' routing bits
void setVibratoUpperFromMIDI(void* t, unsigned char v);
void setVibratoLowerFromMIDI(void* t, unsigned char v);

/* ---- configuration ---- */

int scannerConfig(tonegen_module* t, const configfile_context* cfg);
const config_doc_row* scannerDoc();
