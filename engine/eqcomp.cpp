/*
 * Computes the coefficients of a second-order filter from its type, frequency, quality and gain,
 * and gives the types display names. eqCompute derives a few shared terms, lets the type choose
 * six raw coefficients, then scales them so that the filter can run without dividing by a0. It
 * keeps no state between calls.
 */
#include "eqcomp.h"

#include <cmath>

const char* const filterTypeNames[numFilterTypes + 1] = {
    "LPF low-pass", "HPF high-pass", "BF0 band-pass 0", "BF1 band-pass 1", "NOT notch",
    "APF all-pass", "PEQ peaking eq", "LSH low shelf",  "HSH high shelf",  "???",
};

const char* eqGetTypeString(unsigned type)
{
    // Numbers past the last type land on the final entry; a negative int converted to unsigned is
    // huge and lands there too.
    return filterTypeNames[type < numFilterTypes ? type : numFilterTypes];
}

void eqCompute(int type, double C[6], double frequencyHz, double q, double gainDb, double sampleRateHz)
{
    // Divided by 40, not 20, because the peak and shelf formulas reach a gain of A squared: 6 dB
    // gives A = 1.41 and a gain of 2.0.
    const double A = pow(10.0, gainDb / 40.0);
    // The frequency as an angle per sample: 12000 Hz at 48000 Hz is a quarter turn, so c is 0 and
    // s is 1.
    const double w0 = 6.283185307179586 * frequencyHz / sampleRateHz;
    const double s = sin(w0);
    const double c = cos(w0);
    // A higher q makes alpha smaller and the band narrower. Both q and the sample rate are
    // divisors and must not be zero.
    const double alpha = s / (2.0 * q);
    const double beta = sqrt(A) * s / q;

    // These defaults pass the signal through, which is what an unknown type leaves in place.
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (type) {
    case EQC_LPF:
        b0 = (1.0 - c) / 2.0;
        b1 = 1.0 - c;
        b2 = (1.0 - c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_HPF:
        b0 = (1.0 + c) / 2.0;
        b1 = -(1.0 + c);
        b2 = (1.0 + c) / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_BPF0:
        b0 = s / 2.0;
        b1 = 0.0;
        b2 = -s / 2.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_BPF1:
        b0 = alpha;
        b1 = 0.0;
        b2 = -alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_NOTCH:
        b0 = 1.0;
        b1 = -2.0 * c;
        b2 = 1.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_APF:
        b0 = 1.0 - alpha;
        b1 = -2.0 * c;
        b2 = 1.0 + alpha;
        a0 = 1.0 + alpha;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha;
        break;
    case EQC_PEQ:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * c;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * c;
        a2 = 1.0 - alpha / A;
        break;
    case EQC_LOW:
        b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
        b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
        b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
        a0 = (A + 1.0) + (A - 1.0) * c + beta;
        a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
        a2 = (A + 1.0) + (A - 1.0) * c - beta;
        break;
    case EQC_HIGH:
        b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
        b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
        b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
        a0 = (A + 1.0) - (A - 1.0) * c + beta;
        a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
        a2 = (A + 1.0) - (A - 1.0) * c - beta;
        break;
    default:
        break;
    }

    C[EQC_B0] = b0 / a0;
    C[EQC_B1] = b1 / a0;
    C[EQC_B2] = b2 / a0;
    // Kept undivided, unlike its neighbours, so a filter loop must not apply it again.
    C[EQC_A0] = a0;
    C[EQC_A1] = a1 / a0;
    C[EQC_A2] = a2 / a0;
}
