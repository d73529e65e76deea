// Vibrato and chorus scanner: a short delay line whose delay a sine sweeps at
// the scanner rate. Its state is a block inside the tone generator's record.
#pragma once

#include <cstdint>

struct tonegen_module;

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

// Start values on a bare block: table V3, phase and increment 0, position 511,
// depths 3, 6 and 9 samples, rate 7.25 Hz, vibrato. Tables and ring untouched.
void reset_vibrato(vibrato_scanner* v);
// The same on the tone generator's own block; called by allocTonegen.
void resetVibrato(tonegen_module* t);
