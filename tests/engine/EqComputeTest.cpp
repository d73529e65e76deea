/*
 * Checks the coefficients eqCompute writes by turning them back into a frequency response and
 * comparing it with the closed-form gain at telling frequencies. The tests share the rate sr and
 * read the array through the EQC_ indices, by way of magnitude or directly. They also pin the
 * numbering of the types, the raw A0 entry and the fallback for unlisted type numbers.
 */
#include "engine/eqcomp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace {

constexpr double sr = 48000.0;

// |H| of the normalised section at a frequency.
double magnitude(const double C[6], double hz)
{
    // One sample of delay on the unit circle: it is 1 at 0 Hz and -1 at 24000 Hz, half of sr.
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / sr);
    const std::complex<double> z2 = z1 * z1;
    // The 1.0 takes the place of A0, because the other five entries are already divided by it.
    return std::abs((C[EQC_B0] + C[EQC_B1] * z1 + C[EQC_B2] * z2) / (1.0 + C[EQC_A1] * z1 + C[EQC_A2] * z2));
}

} // namespace

TEST(EqCompute, MagnitudeAtTheCharacteristicFrequencyOfEveryType)
{
    // A shelf has its full gain on the plateau and half of it in dB at the corner: -30 dB gives
    // 10^(-30/20) = 0.0316 at DC but 10^(-30/40) = 0.178 at 300 Hz.
    const struct {
        const char* name;
        int type;
        double hz, q, gainDb, atHz, expected;
    } cases[] = {
        { "low-pass at the corner is q", EQC_LPF, 4500, 2.7456, -30, 4500, 2.7456 },
        { "low-pass passes DC", EQC_LPF, 4500, 2.7456, -30, 0, 1 },
        { "high-pass at the corner is q", EQC_HPF, 300, 0.7071, 0, 300, 0.7071 },
        { "high-pass passes Nyquist", EQC_HPF, 300, 0.7071, 0, 24000, 1 },
        { "band-pass 0 peaks at q", EQC_BPF0, 1000, 3.0, 0, 1000, 3.0 },
        { "band-pass 1 peaks at 0 dB", EQC_BPF1, 1000, 3.0, 0, 1000, 1.0 },
        { "notch removes its centre", EQC_NOTCH, 1000, 2.0, 0, 1000, 0.0 },
        { "all-pass at its centre", EQC_APF, 1000, 2.0, 0, 1000, 1.0 },
        { "all-pass elsewhere", EQC_APF, 1000, 2.0, 0, 7000, 1.0 },
        { "peaking at its centre", EQC_PEQ, 2000, 1.5, 6, 2000, std::pow(10.0, 6 / 20.0) },
        { "low shelf plateau", EQC_LOW, 300, 1.0, -30, 0, std::pow(10.0, -30 / 20.0) },
        { "low shelf mid-point", EQC_LOW, 300, 1.0, -30, 300, std::pow(10.0, -30 / 40.0) },
        { "high shelf plateau", EQC_HIGH, 811.9695, 1.6016, -38.9291, 24000, std::pow(10.0, -38.9291 / 20.0) },
        { "high shelf mid-point", EQC_HIGH, 811.9695, 1.6016, -38.9291, 811.9695, std::pow(10.0, -38.9291 / 40.0) },
        { "high shelf boost", EQC_HIGH, 5000, 0.7, 12, 24000, std::pow(10.0, 12 / 20.0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double C[6];
        eqCompute(c.type, C, c.hz, c.q, c.gainDb, sr);
        // The notch expects 0, where the relative part of the tolerance vanishes, so an absolute
        // part is needed as well.
        EXPECT_NEAR(magnitude(C, c.atHz), c.expected, 1e-9 + 1e-9 * c.expected);
    }
}

TEST(EqCompute, GainMattersOnlyForPeakingAndShelves)
{
    for (int type = 0; type < numFilterTypes; ++type) {
        SCOPED_TRACE(type);
        double a[6], b[6];
        eqCompute(type, a, 1200, 1.3, -20, sr);
        eqCompute(type, b, 1200, 1.3, 20, sr);
        const bool same = std::equal(a, a + 6, b);
        // Holds only while the gain-dependent types are numbered last: peaking is 6, the shelves 7
        // and 8.
        EXPECT_EQ(same, type < EQC_PEQ);
    }
    for (int type : { EQC_PEQ, EQC_LOW, EQC_HIGH }) {
        SCOPED_TRACE(type);
        double C[6];
        eqCompute(type, C, 1200, 1.3, 0, sr);
        EXPECT_NEAR(C[EQC_B0], 1.0, 1e-15) << "0 dB is a pass-through";
        EXPECT_NEAR(C[EQC_B1], C[EQC_A1], 1e-15);
        EXPECT_NEAR(C[EQC_B2], C[EQC_A2], 1e-15);
    }
}

TEST(EqCompute, TheA0EntryKeepsItsRawValue)
{
    double C[6];
    eqCompute(EQC_LPF, C, 4500, 2.7456, -30, sr);
    const double w0 = 2 * M_PI * 4500 / sr;
    // Here w0 is about 0.589 and sin(w0) 0.5556, so A0 is about 1.101.
    EXPECT_DOUBLE_EQ(C[EQC_A0], 1 + std::sin(w0) / (2 * 2.7456));
    EXPECT_DOUBLE_EQ(C[EQC_A1], -2 * std::cos(w0) / C[EQC_A0]);
    EXPECT_DOUBLE_EQ(C[EQC_B1], (1 - std::cos(w0)) / C[EQC_A0]);
}

TEST(EqCompute, UnknownTypesGiveAPassThrough)
{
    // 9 is the first number after the high shelf.
    for (int type : { -1, 9, 100 }) {
        double C[6];
        eqCompute(type, C, 1000, 1, 0, sr);
        EXPECT_EQ(magnitude(C, 3000), 1.0) << type;
    }
}

TEST(EqCompute, TypeNames)
{
    const struct {
        unsigned type;
        const char* name;
    } cases[] = {
        { 0, "LPF low-pass" },   { 1, "HPF high-pass" }, { 2, "BF0 band-pass 0" }, { 3, "BF1 band-pass 1" },
        { 4, "NOT notch" },      { 5, "APF all-pass" },  { 6, "PEQ peaking eq" },  { 7, "LSH low shelf" },
        { 8, "HSH high shelf" }, { 9, "???" },           { 1000, "???" },          { 0xFFFFFFFFu, "???" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(eqGetTypeString(c.type), c.name) << c.type;
}
