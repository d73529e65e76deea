/*
 * Runs the rotor simulation on noise, sines, silence and impulses and checks both the samples and
 * the rotor state left behind. The tests work on the fixture's module w: build prepares it, fields
 * such as hornSpeed or hornDirection are then overwritten to start from a chosen state, and the
 * whirlProc functions render in short calls whose state carries over from one to the next.
 * Choosing a speed recomputes targets and directions, so it has to come before those overwrites.
 * Expected values come from a second render, a spectrum or a plain model of the sound paths.
 */
#include "WhirlFixture.h"

#include "engine/cfgParser.h"

#include "Capture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

// Samples in one render call. The rotor speed steps once per call, so the call counts expected
// below depend on this value: at 48 kHz one second is 48000 / 128 = 375 calls.
constexpr size_t chunk = 128;

// The same seed gives the same signal on every call, so two renders of it can be compared sample
// by sample.
std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(rng);
    return v;
}

// One buffer per output of whirlProc2. The array holds the addresses of this object's own vectors,
// so pass the struct by reference: the pointers in a copy would still lead to the original's
// buffers.
struct Outputs {
    explicit Outputs(size_t n) : left(n), right(n), hornLeft(n), hornRight(n), drumLeft(n), drumRight(n) {}
    std::vector<float> left, right, hornLeft, hornRight, drumLeft, drumRight;
    std::vector<float>* all[6] = { &left, &right, &hornLeft, &hornRight, &drumLeft, &drumRight };
};

// Renders n samples at the same offset in the input and in each output. Calling it with rising
// offsets produces one continuous signal, because the module keeps its delay and rotor state
// between calls.
void render(whirl_module* w, const float* in, Outputs& o, size_t offset, size_t n)
{
    whirlProc2(w, in + offset, o.left.data() + offset, o.right.data() + offset, o.hornLeft.data() + offset,
               o.hornRight.data() + offset, o.drumLeft.data() + offset, o.drumRight.data() + offset, n);
}

// Calls of 128 silent samples until the rotor settles; the call count.
int callsUntilSettled(whirl_module* w, const int& direction, int limit)
{
    float silence[chunk] = {};
    float l[chunk], r[chunk];
    // Counting from 1 makes the result include the call in which the rotor settled. The direction
    // is a reference to the module's own field, so each whirlProc call can change what the test
    // below reads.
    for (int calls = 1; calls <= limit; ++calls) {
        whirlProc(w, silence, l, r, chunk);
        if (direction == 0)
            return calls;
    }
    // The limit ran out. No expected count is negative, so the comparison in the caller fails
    // instead of the loop running on.
    return -1;
}

// Magnitude of one frequency in a Hann-windowed signal.
double magnitudeAt(const std::vector<float>& x, double hz, double sr)
{
    // Correlates the signal with a cosine and a sine at hz, which need not fall on a DFT bin. The
    // sum is not normalised, so only results from signals of equal length can be compared, and the
    // window needs at least two samples.
    double re = 0, im = 0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        // The window fades both ends to zero. Without it the carrier's leakage would reach the
        // sidebands only a few hertz away.
        const double win = 0.5 - 0.5 * cos(2 * M_PI * i / (n - 1));
        const double ph = 2 * M_PI * hz * i / sr;
        re += win * x[i] * cos(ph);
        im -= win * x[i] * sin(ph);
    }
    return std::hypot(re, im);
}

} // namespace

TEST_F(WhirlTest, BypassPassesTheInputBitForBit)
{
    build();
    w->bypass = 1;
    w->hornSpeed = w->hornTarget;
    const std::vector<float> in = noise(300, 7);
    Outputs o(300);
    // The noise stays within -1 and 1, so a leftover 5.0 shows an output that was not written.
    // That matters for the drum outputs, which must be filled with zeros.
    for (std::vector<float>* v : o.all)
        std::fill(v->begin(), v->end(), 5.0f);
    render(w, in.data(), o, 0, 300);
    for (const std::vector<float>* v : { &o.left, &o.right, &o.hornLeft, &o.hornRight })
        EXPECT_EQ(0, memcmp(v->data(), in.data(), 300 * sizeof(float)));
    for (const std::vector<float>* v : { &o.drumLeft, &o.drumRight })
        EXPECT_EQ(*v, std::vector<float>(300, 0.0f));
    // The horn has a nonzero speed here, so an angle still at 0 shows that bypass skips the
    // rotation too.
    EXPECT_EQ(w->hornAngle, 0.0) << "the rotors stand still";
    EXPECT_EQ(w->hornSpeed, w->hornTarget);
    EXPECT_EQ(w->hornDirection, 1);

    // Input and left output share one buffer and the right output is null, so bypass has to handle
    // both.
    std::vector<float> inPlace = in;
    whirlProc(w, inPlace.data(), inPlace.data(), nullptr, 300);
    EXPECT_EQ(inPlace, in);
}

TEST_F(WhirlTest, AnEmptyCallChangesNothing)
{
    build();
    // With a length of zero the null buffers must not be touched. The rotors are due to speed up
    // after the build, so a speed still at 0 shows that no step was taken.
    whirlProc2(w, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(w->hornSpeed, 0.0);
    EXPECT_EQ(w->drumSpeed, 0.0);
    EXPECT_EQ(w->hornDirection, 1);
    EXPECT_EQ(w->ringPos, 0);
}

TEST_F(WhirlTest, RotorsSpeedUpFromRestAndSettleOnTime)
{
    build();
    // 405 calls of 128 samples are 1.08 seconds at 48 kHz.
    EXPECT_EQ(callsUntilSettled(w, w->hornDirection, 20000), 405);
    EXPECT_EQ(w->hornSpeed, w->hornTarget);
    // One call after the build had the drum at 0: it keeps going.
    EXPECT_EQ(w->drumDirection, 1);
    // The drum was already turning during the 405 calls that settled the horn, so only the rest of
    // its 10183 calls, about 27 seconds, remains to be counted.
    EXPECT_EQ(callsUntilSettled(w, w->drumDirection, 20000), 10183 - 405);
    EXPECT_EQ(w->drumSpeed, w->drumTarget);
    // Angles are fractions of a turn and wrap before reaching 1.
    EXPECT_GE(w->hornAngle, 0.0);
    EXPECT_LT(w->hornAngle, 1.0);
}

TEST_F(WhirlTest, OneCallStepsTheSpeedExponentially)
{
    build();
    float in[chunk] = {}, l[chunk], r[chunk];
    whirlProc(w, in, l, r, chunk);
    // The time constant is 0.161 s, or 60.375 calls, so one call keeps exp(-1 / 60.375) = 0.98357
    // of the distance to the target. Starting from rest, the speed becomes about 1.6 percent of
    // the target. The constant goes through float first because the tight comparison below needs
    // the same rounding as the stored setting.
    const double g = exp(-1.0 / (double(0.161f) * 48000.0 / 128.0));
    EXPECT_NEAR(g, 0.98357, 1e-5);
    EXPECT_DOUBLE_EQ(w->hornSpeed, w->hornTarget * (1.0 - g));
    // The angle moves by the call's fixed speed on every sample.
    EXPECT_NEAR(w->hornAngle, 128 * w->hornSpeed, 1e-15);
}

TEST_F(WhirlTest, BrakingStopsEachRotorAtItsStopAngle)
{
    // The same brake position leads to different angles for the two rotors: 1.0 stops the horn at
    // 0.25 but the drum at 0.75.
    const struct {
        const char* name;
        bool horn;
        double brakePos, stop;
    } cases[] = {
        { "horn front", true, 1.0, 0.25 },
        { "horn half", true, 0.5, 0.75 },
        { "drum quarter", false, 0.25, 0.0 },
        { "drum front", false, 1.0, 0.75 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the brake position, angle and speed left by the previous case, so that each case
        // starts alike.
        initValues(w);
        build();
        // These references select the horn's or the drum's live fields, so one loop serves both
        // rotors and sees each change a render makes.
        double& speed = c.horn ? w->hornSpeed : w->drumSpeed;
        double& angle = c.horn ? w->hornAngle : w->drumAngle;
        int& direction = c.horn ? w->hornDirection : w->drumDirection;
        (c.horn ? w->hornBrakePos : w->drumBrakePos) = c.brakePos;
        speed = c.horn ? w->hornTarget : w->drumTarget;  // turning at slow
        // Not a stop angle of any case, so the rotor has to turn to get there.
        angle = 0.6;
        control("rotary.speed-select", 0);  // both stop
        ASSERT_EQ(direction, -1);

        const double floorSpeed = float(turns(3));
        const double brakeBelow = float(turns(c.horn ? 10 : 8));
        float in[chunk] = {}, l[chunk], r[chunk];
        int calls = 0;
        // The cap of 5000 calls, about 13 seconds, turns a rotor that does not stop into a failed
        // assertion instead of an endless loop.
        while (direction != 0 && calls < 5000) {
            const double before = speed;
            whirlProc(w, in, l, r, chunk);
            ++calls;
            // Below the braking speed a call must either slow the rotor further or leave it at the
            // creep speed or above, so that it still reaches its stop angle. The final call, which
            // sets the speed to 0, is left out.
            if (before > 0 && before < brakeBelow && speed > 0) {
                EXPECT_TRUE(speed >= floorSpeed || speed < before) << "a braked rotor creeps, never stalls";
            }
        }
        ASSERT_EQ(direction, 0);
        EXPECT_EQ(speed, 0.0);
        // Exact equality: the rotor is set onto the stop angle, not merely brought close to it.
        EXPECT_EQ(angle, c.stop);
        for (int i = 0; i < 10; ++i)
            whirlProc(w, in, l, r, chunk);
        EXPECT_EQ(angle, c.stop) << "it stays there";
        EXPECT_EQ(speed, 0.0);
    }
}

TEST_F(WhirlTest, FreeStopEndsWhereverTheDecelerationEnds)
{
    // No brake position is chosen, so the resting angle is not predicted. The test only requires
    // that the horn stops and that a further 100 calls leave its angle unchanged.
    build();
    w->hornSpeed = w->hornTarget;
    w->hornAngle = 0.6;
    control("rotary.speed-select", 0);
    float in[chunk] = {}, l[chunk], r[chunk];
    for (int i = 0; i < 2000 && w->hornDirection != 0; ++i)
        whirlProc(w, in, l, r, chunk);
    ASSERT_EQ(w->hornDirection, 0);
    EXPECT_EQ(w->hornSpeed, 0.0);
    const double stoppedAt = w->hornAngle;
    for (int i = 0; i < 100; ++i)
        whirlProc(w, in, l, r, chunk);
    EXPECT_EQ(w->hornAngle, stoppedAt);
}

TEST_F(WhirlTest, AStandingRotorParksAtANewStopPosition)
{
    build();
    // Selected first because the choice recomputes the directions; the lines after it then
    // describe a horn already at rest.
    control("rotary.speed-select", 0);
    w->hornSpeed = 0;
    w->hornDirection = 0;
    w->hornAngle = 0.25;
    w->hornBrakePos = 0.5;  // stop angle 0.75, half a turn on
    float in[chunk] = {}, l[chunk], r[chunk];
    // The largest move allowed in one call: 60 RPM is one turn per second, and 128 / 48000 is
    // about 0.00267 turns.
    const double maxStep = float(turns(60)) * chunk;
    int calls = 0;
    // The loop ends only on exactly 0.75, so a horn that steps over its stop angle runs into the
    // limit of 1000 calls.
    while (w->hornAngle != 0.75 && calls < 1000) {
        const double before = w->hornAngle;
        whirlProc(w, in, l, r, chunk);
        ++calls;
        // Adding 1 before the remainder gives the forward distance even across the wrap from 1 to
        // 0. A small backward step would come out close to 1 and fail.
        EXPECT_LE(std::fmod(w->hornAngle - before + 1.0, 1.0), maxStep + 1e-12);
        EXPECT_EQ(w->hornSpeed, 0.0) << "parking speed lasts one call";
    }
    EXPECT_EQ(w->hornAngle, 0.75);
    // Half a turn at 60 RPM is half a second.
    EXPECT_NEAR(calls, 0.5 * 48000 / chunk, 3);
}

TEST_F(WhirlTest, ANaNSampleLeavesTheOutputOnceTheRingsMovedPast)
{
    build();
    w->hornSpeed = w->hornTarget;
    w->drumSpeed = w->drumTarget;
    const size_t total = 4096;
    std::vector<float> in(total, 0.0f);
    // Placed a few samples in, so the first call already takes the NaN into the delay lines and
    // filters.
    in[5] = NAN;
    Outputs o(total);
    for (size_t off = 0; off < total; off += chunk)
        render(w, in.data(), o, off, chunk);
    EXPECT_TRUE(std::isnan(o.hornLeft[5])) << "the leak carries the NaN straight through";
    for (const std::vector<float>* v : o.all)
        for (size_t j = 5 + 2056; j < total; ++j)
            ASSERT_TRUE(std::isfinite((*v)[j])) << j;
    // A recursive filter feeds its state back into itself, so a NaN kept there would spoil every
    // later sample. Finite outputs therefore also need finite filter and reflection memory.
    EXPECT_TRUE(std::isfinite(w->hornSectionA.z1) && std::isfinite(w->hornSectionB.z2));
    EXPECT_TRUE(std::isfinite(w->drumSectionLeft.z1) && std::isfinite(w->reflectionMemory[0]));
}

TEST_F(WhirlTest, BrokenRotorStateIsResetInsteadOfIndexingWithIt)
{
    build();
    const std::vector<float> in = noise(chunk, 3);
    Outputs o(chunk);
    // Rotor angles pick table entries, and converting a NaN or 1e30 to an integer index is
    // undefined in C++. The module has to replace such values before it uses them.
    const struct {
        const char* name;
        double hornAngle, hornSpeed;
    } cases[] = {
        { "NaN angle", NAN, 0.0 },
        { "huge angle", 1e30, 0.0 },
        { "infinite speed", 0.1, INFINITY },
        { "NaN speed", 0.1, NAN },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w->hornAngle = c.hornAngle;
        w->hornSpeed = c.hornSpeed;
        // Direction 0 marks the horn as settled, so the broken speed is presented as a steady one.
        w->hornDirection = 0;
        render(w, in.data(), o, 0, chunk);
        EXPECT_TRUE(std::isfinite(w->hornAngle));
        EXPECT_TRUE(std::isfinite(w->hornSpeed));
        for (const std::vector<float>* v : o.all)
            for (float x : *v)
                ASSERT_TRUE(std::isfinite(x));
    }
}

TEST_F(WhirlTest, TheHornAtFastShowsDopplerSidebands)
{
    build();
    useRevOption(w, 6, 0);  // horn fast, drum stopped
    // Starts at full speed with both rotors marked settled, so the rotation rate is constant over
    // the whole measurement.
    w->hornSpeed = w->hornTarget;
    w->hornDirection = 0;
    w->drumDirection = 0;
    const double sr = 48000, rotationHz = 423.36f / 60.0;
    ASSERT_NEAR(rotationHz, 7.056, 1e-4);

    // The first 4096 samples are dropped to let the delay lines fill. The remaining 96000 are two
    // seconds, about 14 turns of the horn.
    const size_t warm = 4096, n = 96000;
    std::vector<float> in(warm + n);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.5 * sin(2 * M_PI * 2000.0 * i / sr));
    Outputs o(in.size());
    for (size_t off = 0; off < in.size(); off += chunk)
        render(w, in.data(), o, off, std::min(chunk, in.size() - off));
    const std::vector<float> horn(o.hornLeft.begin() + warm, o.hornLeft.end());

    const double carrier = magnitudeAt(horn, 2000.0, sr);
    // A change that repeats every turn places energy at whole multiples of the rotation rate
    // around the carrier: 2000 +- 7.056 Hz and 2000 +- 14.112 Hz.
    for (int k = 1; k <= 2; ++k) {
        for (int sign : { -1, 1 }) {
            SCOPED_TRACE(testing::Message() << "sideband " << sign * k);
            const double band = magnitudeAt(horn, 2000.0 + sign * k * rotationHz, sr);
            // Halfway between two lines, for example at 2003.528 Hz, there should be little
            // energy. Comparing against it separates real sidebands from a broad smear around the
            // carrier.
            const double between = magnitudeAt(horn, 2000.0 + sign * (k - 0.5) * rotationHz, sr);
            EXPECT_GT(band, 10 * between);
            EXPECT_GT(band, 0.01 * carrier);
        }
    }

    // A standing horn passes the sine without sidebands.
    initValues(w);
    build();
    useRevOption(w, 0, 0);
    w->hornSpeed = 0;
    w->hornDirection = 0;
    w->drumDirection = 0;
    for (size_t off = 0; off < in.size(); off += chunk)
        render(w, in.data(), o, off, std::min(chunk, in.size() - off));
    const std::vector<float> still(o.hornLeft.begin() + warm, o.hornLeft.end());
    EXPECT_LT(magnitudeAt(still, 2000.0 + rotationHz, sr), 1e-3 * magnitudeAt(still, 2000.0, sr));
}

TEST_F(WhirlTest, RenderingInPlaceMatchesSeparateBuffers)
{
    // A second module starting from the same state stays in step with w, so any difference can
    // only come from sharing the buffer.
    whirl_module* twin = allocWhirl();
    initWhirl(twin, nullptr, 48000.0);
    build();
    const std::vector<float> in = noise(1024, 11);
    std::vector<float> l(1024), r(1024), inPlace = in, r2(1024);
    for (size_t off = 0; off < 1024; off += chunk) {
        whirlProc(w, in.data() + off, l.data() + off, r.data() + off, chunk);
        // The left output overwrites the input, so each input sample must be read before its
        // output is written.
        whirlProc(twin, inPlace.data() + off, inPlace.data() + off, r2.data() + off, chunk);
    }
    EXPECT_EQ(inPlace, l);
    EXPECT_EQ(r2, r);
    // Were both sides equal, the comparisons above could not notice swapped outputs.
    EXPECT_NE(l, r) << "the two microphones differ";
    freeWhirl(twin);
}

TEST_F(WhirlTest, WidthSendsEachRotorToOneMicrophone)
{
    build();
    w->hornSpeed = w->hornTarget;
    w->drumSpeed = w->drumTarget;
    const std::vector<float> in = noise(2048, 5);

    // Renders with a new module each time so that angles and delay lines start alike; only the
    // speeds come from w. The drum buffers dl and dr are overwritten on each call and not read.
    auto renderWidths = [&](float hornWidth, float drumWidth, std::vector<float>& l, std::vector<float>& r) {
        whirl_module* m = allocWhirl();
        initWhirl(m, nullptr, 48000.0);
        m->hornSpeed = w->hornSpeed;
        m->drumSpeed = w->drumSpeed;
        fsetHornMicWidth(m, hornWidth);
        fsetDrumMicWidth(m, drumWidth);
        std::vector<float> dl(chunk), dr(chunk);
        l.assign(in.size(), 0);
        r.assign(in.size(), 0);
        for (size_t off = 0; off < in.size(); off += chunk)
            whirlProc3(m, in.data() + off, l.data() + off, r.data() + off, dl.data(), dr.data(), chunk);
        freeWhirl(m);
    };
    std::vector<float> l0, r0, lRight, rRight, lLeft, rLeft;
    renderWidths(0, 0, l0, r0);
    renderWidths(1, 1, lRight, rRight);
    renderWidths(-1, -1, lLeft, rLeft);
    EXPECT_NE(l0, r0);
    EXPECT_EQ(lRight, rRight) << "both outputs carry the right microphone";
    EXPECT_EQ(lLeft, rLeft) << "both outputs carry the left microphone";
    // Width 1 leaves the right output as it was at width 0 and replaces the left one; width -1
    // does the reverse.
    EXPECT_EQ(rRight, r0);
    EXPECT_EQ(lLeft, l0);

    // Width 0 gives the horn and drum parts summed per side.
    whirl_module* m = allocWhirl();
    initWhirl(m, nullptr, 48000.0);
    m->hornSpeed = w->hornSpeed;
    m->drumSpeed = w->drumSpeed;
    Outputs o(in.size());
    for (size_t off = 0; off < in.size(); off += chunk)
        render(m, in.data(), o, off, chunk);
    // A tolerance is needed because the parts are added here after each was rounded to float.
    for (size_t j = 0; j < in.size(); ++j)
        ASSERT_NEAR(l0[j], o.hornLeft[j] + o.drumLeft[j], 1e-6) << j;
    freeWhirl(m);
}

namespace {

// What one sound path adds to an output when the rotor stands still: the
// path's signal, weighed by the response taps when given, lands delay
// samples later, split over two samples by the delay's fraction.
void addPath(std::vector<double>& out, const std::vector<double>& signal, const float* taps, double delay,
             double gain)
{
    // A full convolution is longer than the signal by the number of taps less one. Without taps
    // the signal passes unchanged.
    std::vector<double> v(signal.size() + (taps ? whirlTaps - 1 : 0), 0.0);
    for (size_t j = 0; j < signal.size(); ++j)
        for (int t = 0; t < (taps ? whirlTaps : 1); ++t)
            v[j + t] += signal[j] * (taps ? taps[t] : 1.0);
    const int whole = int(std::floor(delay));
    const double frac = delay - whole;
    for (size_t j = 0; j < v.size(); ++j) {
        // A delay of 138.4 puts 0.6 of a sample at 138 and 0.4 at 139. The output therefore needs
        // one element beyond the last whole position.
        out[whole + j] += gain * v[j] * (1 - frac);
        out[whole + j + 1] += gain * v[j] * frac;
    }
}

} // namespace

TEST_F(WhirlTest, AnImpulseTakesEveryPathOfBothRotors)
{
    // Pass-through filters (peaking at 0 dB), rotors standing at angle 0,
    // horn microphones 90 degrees apart, horn moved toward the left one.
    w->hornFilterAType = 6;
    // These fields are written directly, not through setters, so they must be in place before the
    // build computes coefficients and tables from them.
    w->hornFilterAGainDb = 0;
    w->hornFilterBType = 6;
    w->hornFilterBGainDb = 0;
    w->drumFilterType = 6;
    w->drumFilterGainDb = 0;
    w->hornOffsetXCm = 3.4f;
    w->hornMicAngleFactor = 0.5;
    build();
    useRevOption(w, 0, 0);
    w->hornDirection = 0;
    w->drumDirection = 0;

    const size_t n = 640;
    std::vector<float> in(n, 0.0f);
    in[0] = 1.0f;
    Outputs o(n);
    for (size_t off = 0; off < n; off += chunk)
        render(w, in.data(), o, off, chunk);

    // The direct signal, then the two smoothed reflection signals.
    const std::vector<double> direct = { 1 }, first = { 0.4, 0.4 }, second = { 0.16, 0.32, 0.16 };
    // Each reflection smooths the one before with weights 0.4 and 0.4: 0.4 x 0.4 = 0.16 at both
    // ends and twice that, 0.32, in the middle.
    const std::vector<double>* signals[3] = { &direct, &first, &second };
    const float* T0 = w->distance[WHIRL_HORN_FWD];
    const float* T1 = w->distance[WHIRL_DRUM_FWD];
    const float* T2 = w->distance[WHIRL_HORN_BWD];
    const float* T3 = w->distance[WHIRL_DRUM_BWD];
    const int* offset = w->pathAngleOffset;

    std::vector<double> hornL(n + 16), hornR(n + 16), drumL(n + 16), drumR(n + 16);
    for (int r = 0; r < 3; ++r) {
        // Even path numbers lead to the left microphone and odd ones to the right. Entries 0 to 5
        // of the offsets belong to the horn, 6 to 11 to the drum.
        const int left = 2 * r, right = 2 * r + 1;
        // Microphone positions: an eighth of a turn either side of the axis.
        const int ol = (2048 + offset[left]) & whirlAngleMask;
        // 14336 is an eighth of a turn before the full 16384. The mask wraps sums that pass the
        // end: 14336 + 4096 = 18432 becomes 2048.
        const int orr = (14336 + offset[right]) & whirlAngleMask;
        // Left paths read T0 with table B, T2 with table A, alternating; right the other way.
        const float* hornTableL = r == 1 ? T2 : T0;
        const float* hornTableR = r == 1 ? T0 : T2;
        const float* tapsL = r == 1 ? w->hornTableA[ol] : w->hornTableB[ol];
        const float* tapsR = r == 1 ? w->hornTableB[orr] : w->hornTableA[orr];
        addPath(hornL, *signals[r], tapsL, hornTableL[ol] + w->hornPathDelay[left], w->hornLevel);
        addPath(hornR, *signals[r], tapsR, hornTableR[orr] + w->hornPathDelay[right], w->hornLevel);
        const float* drumTableL = r == 1 ? T3 : T1;
        const float* drumTableR = r == 1 ? T1 : T3;
        // The drum paths have no response taps, only a distance, a delay and a gain of 1.
        addPath(drumL, *signals[r], nullptr, drumTableL[offset[6 + left]] + w->drumPathDelay[left], 1.0);
        addPath(drumR, *signals[r], nullptr, drumTableR[offset[6 + right] & whirlAngleMask] + w->drumPathDelay[right],
                1.0);
    }
    // The leak reaches the horn outputs without any delay, so it lands on the impulse's own
    // sample.
    hornL[0] += w->leakGain;
    hornR[0] += w->leakGain;

    for (size_t j = 0; j < n; ++j) {
        SCOPED_TRACE(j);
        ASSERT_NEAR(o.hornLeft[j], hornL[j], 1e-5);
        ASSERT_NEAR(o.hornRight[j], hornR[j], 1e-5);
        ASSERT_NEAR(o.drumLeft[j], drumL[j], 1e-5);
        ASSERT_NEAR(o.drumRight[j], drumR[j], 1e-5);
        ASSERT_NEAR(o.left[j], hornL[j] + drumL[j], 1e-5);
        ASSERT_NEAR(o.right[j], hornR[j] + drumR[j], 1e-5);
    }
    // The direct drum paths: 28.2 + 110.2 samples to the near microphone,
    // 90.4 + 116.8 to the far one.
    EXPECT_GT(o.drumLeft[138], 0.4f);
    // 138.4 splits the impulse into 0.6 at 138 and 0.4 at 139, and 207.2 leaves 0.8 at 207, so the
    // sample before each pair must still be silent.
    EXPECT_NEAR(o.drumLeft[137], 0.0f, 1e-6);
    EXPECT_GT(o.drumRight[207], 0.4f);
    EXPECT_NEAR(o.drumRight[206], 0.0f, 1e-6);
}

namespace {

// The longest travel of any path: distance plus path delay, in samples.
double longestPath(const whirl_module* w)
{
    // The same alternation as in the impulse test: the middle pair of each rotor swaps its forward
    // and backward tables.
    static const int tableOfPath[12] = { WHIRL_HORN_FWD, WHIRL_HORN_BWD, WHIRL_HORN_BWD, WHIRL_HORN_FWD,
                                         WHIRL_HORN_FWD, WHIRL_HORN_BWD, WHIRL_DRUM_FWD, WHIRL_DRUM_BWD,
                                         WHIRL_DRUM_BWD, WHIRL_DRUM_FWD, WHIRL_DRUM_FWD, WHIRL_DRUM_BWD };
    double longest = 0;
    for (int p = 0; p < 12; ++p) {
        const float* t = w->distance[tableOfPath[p]];
        const double delay = p < 6 ? w->hornPathDelay[p] : w->drumPathDelay[p - 6];
        // A turning rotor passes through all the angles, so the path's angle offset does not
        // affect the maximum.
        for (int i = 0; i < whirlAngles; ++i)
            longest = std::max(longest, t[i] + delay);
    }
    return longest;
}

// A value for a documented key: its range edges, inside it, just or far
// outside it; for unranged keys far-out numbers.
std::string sweepValue(std::mt19937& rng, const config_doc_row& row)
{
    // A row whose maximum does not exceed its minimum counts as having no range.
    const bool ranged = row.max > row.min;
    const double lo = ranged ? row.min : -1e6, hi = ranged ? row.max : 1e6;
    const double span = hi - lo;
    double v;
    // Two of the six draws fall inside the range. For a range of 5 to 200 the far values are 5 -
    // 1950 = -1945 and 200 + 1950 = 2150.
    switch (rng() % 6) {
    case 0: v = lo; break;
    case 1: v = hi; break;
    case 2: v = rng() % 2 ? lo - 1.0 : hi + 1.0; break;
    case 3: v = rng() % 2 ? lo - 10.0 * span : hi + 10.0 * span; break;
    default: v = lo + span * (rng() / 4294967296.0); break;
    }
    if (row.type == CFG_INT)
        v = std::floor(v);
    char text[64];
    // Nine significant digits are enough to bring back any float exactly.
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

// Controllers join the sweep only when listed here, whereas configuration keys are taken from
// whirlDoc.
const char* const sweptControllers[] = {
    "rotary.speed-toggle",      "rotary.speed-preset",    "rotary.speed-select",     "whirl.horn.filter.a.type",
    "whirl.horn.filter.a.hz",   "whirl.horn.filter.a.q",  "whirl.horn.filter.a.gain", "whirl.horn.filter.b.type",
    "whirl.horn.filter.b.hz",   "whirl.horn.filter.b.q",  "whirl.horn.filter.b.gain", "whirl.horn.brakepos",
    "whirl.drum.brakepos",      "whirl.horn.acceleration", "whirl.horn.deceleration", "whirl.drum.acceleration",
    "whirl.drum.deceleration",
};

} // namespace

TEST_F(WhirlTest, RandomKeysControllersAndBuildsKeepEveryPathInsideItsRing)
{
    // A fixed seed makes a failure repeatable. Adding a key or controller changes the later draws
    // and with them the whole sequence.
    constexpr unsigned seed = 20261215;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    const config_doc_row* doc = whirlDoc();
    size_t numRows = 0;
    // The table ends with a row whose name is null.
    while (doc[numRows].name)
        ++numRows;

    OutputCapture quiet;
    build();
    const std::vector<float> in = noise(chunk, seed);
    Outputs o(chunk);
    std::string last;
    for (int step = 0; step < 400; ++step) {
        for (int a = 0; a < 3; ++a) {
            const config_doc_row& row = doc[rng() % numRows];
            const std::string value = sweepValue(rng, row);
            // The context only points at the text, so value has to outlive the whirlConfig call.
            const configfile_context ctx { "sweep.cfg", step, row.name, value.c_str() };
            whirlConfig(w, &ctx);
            const char* name = sweptControllers[rng() % std::size(sweptControllers)];
            const unsigned char v = static_cast<unsigned char>(rng() % 128);
            control(name, v);
            // Names just the latest pair of changes. Earlier ones stay in effect, so a failure may
            // need the whole sequence to explain it.
            last = std::string(row.name) + "=" + value + ", " + name + " " + std::to_string(v);
        }
        // Eight steps of changes pile up before each rebuild, 24 keys and 24 controller events, so
        // settings are also tested in combination.
        if (step % 8 == 0) {
            build();
            // Whatever was accepted, no write can wrap onto a slot not yet read.
            ASSERT_LT(longestPath(w), 600.0) << "step " << step << " after " << last;
        }
        for (int call = 0; call < 2; ++call) {
            render(w, in.data(), o, 0, chunk);
            for (const std::vector<float>* v : o.all)
                for (float x : *v)
                    ASSERT_TRUE(std::isfinite(x)) << "step " << step << " after " << last;
        }
        ASSERT_TRUE(w->hornAngle >= 0.0 && w->hornAngle < 1.0);
        ASSERT_TRUE(w->drumAngle >= 0.0 && w->drumAngle < 1.0);
    }
}
