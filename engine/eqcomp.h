// Second-order filter design: one recursive section from a type, a
// frequency, a quality and a gain (the bilinear-transform formulas, with the
// shelves' bandwidth taken from the quality like the other types).
#pragma once

enum eqFilterType {
    EQC_LPF = 0,   // low-pass
    EQC_HPF = 1,   // high-pass
    EQC_BPF0 = 2,  // band-pass, peak gain = q
    EQC_BPF1 = 3,  // band-pass, 0 dB peak gain
    EQC_NOTCH = 4,
    EQC_APF = 5,   // all-pass
    EQC_PEQ = 6,   // peaking equaliser
    EQC_LOW = 7,   // low shelf
    EQC_HIGH = 8,  // high shelf
};

constexpr int numFilterTypes = 9;

// Places in the coefficient record. b0..b2, a1 and a2 are divided by a0; the
// a0 entry keeps its raw value.
enum eqCoefficient { EQC_B0 = 0, EQC_B1, EQC_B2, EQC_A0, EQC_A1, EQC_A2 };

// Display names by type; the tenth entry answers for any other number.
extern const char* const filterTypeNames[numFilterTypes + 1];

// Fills C with the section for the type (0..8). The gain (dB) is used by the
// peaking filter and the shelves only. A type outside 0..8 gives a
// pass-through section; callers test their limits first.
void eqCompute(int type, double C[6], double frequencyHz, double q, double gainDb, double sampleRateHz);

const char* eqGetTypeString(unsigned type);
