// The rotary speaker's render: rotor speed steps, braking and parking once
// per call, then per sample the horn and drum paths into the delay rings.
#include "whirl.h"

#include <cmath>

namespace {

// Rotor speeds in turns per sample for x RPM.
inline double rpmToTurns(double rpm, double sampleRateHz)
{
    return rpm / (60.0 * sampleRateHz);
}

// Half an angle step of the 2^13 grid: close enough to snap to a stop angle.
constexpr double snapTurns = 1.0 / 8192.0;

// Distance between two angles in turns, across the 0/1 seam as well: a
// rotor creeping up to 1.0 has reached a stop angle of 0.
inline double angleDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return d > 0.5 ? 1.0 - d : d;
}

struct rotor_params {
    double brakePos;
    double stopAngle;
    float brakeBelow;   // braking takes over below this speed
    float brakeFloor;   // and keeps at least this speed
    float parkSpeed;    // the speed that moves a standing rotor to its stop
    double accelerationS, decelerationS;
};

// One speed step; true when the rotor counts as settled in this call.
bool stepRotor(double& speed, double& angle, int& direction, double target, const rotor_params& p,
               double sampleRateHz, size_t n)
{
    if (direction == 0)
        return true;
    bool exponential = true;
    if (p.brakePos > 0 && target == 0.0 && speed > 0 && speed < p.brakeBelow) {
        if (angleDistance(angle, p.stopAngle) < snapTurns) {
            angle = p.stopAngle;
            speed = 0;
        } else {
            // The speed that brings the rotor to the stop angle at the end of this call.
            const float h = static_cast<float>(std::fmod(p.stopAngle + 1.0 - angle, 1.0) / static_cast<float>(n));
            if (speed > h)
                speed = h;
            else if (speed < p.brakeFloor)
                speed = p.brakeFloor;
            exponential = false;
        }
    }
    if (exponential) {
        const double tau = direction > 0 ? p.accelerationS : p.decelerationS;
        const double g = std::exp(-1.0 / (tau * sampleRateHz / static_cast<double>(n)));
        speed = speed + (target - speed) * (1.0 - g);
    }
    if (std::fabs(target - speed) < rpmToTurns(0.05, sampleRateHz)) {
        speed = target;
        direction = 0;
        return true;
    }
    return false;
}

// A settled, braked rotor standing away from its stop angle moves there at
// a gentle speed for this call. True when the rotor is parking.
bool parkRotor(double& speed, double& angle, bool settled, const rotor_params& p, size_t n)
{
    if (!(p.brakePos > 0 && settled && speed == 0.0 && angle != p.stopAngle))
        return false;
    if (angleDistance(angle, p.stopAngle) < snapTurns)
        angle = p.stopAngle;
    else
        speed = std::fmin(static_cast<double>(p.parkSpeed), std::fmod(p.stopAngle + 1.0 - angle, 1.0) / n);
    return true;
}

inline float runSection(whirl_biquad& s, float x)
{
    const float w = x - s.a1 * s.z1 - s.a2 * s.z2;
    const float y = s.b0 * w + s.b1 * s.z1 + s.b2 * s.z2;
    s.z2 = s.z1;
    s.z1 = w;
    return y;
}

inline float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// Angle in turns kept in 0 <= a < 1, also after a negative step.
inline double wrapTurns(double a)
{
    a -= std::floor(a);
    return a < 1.0 ? a : 0.0;
}

// Writes v into the ring at the Doppler delay of angle position u, spread
// over two slots by the fractional part of the delay.
inline void writeRing(float* ring, const float* table, float u, float delay, int pos, float v)
{
    const float fu = std::floor(u);
    const float f = u - fu;
    const int iu = static_cast<int>(fu);
    const float d = (1.0f - f) * table[iu & whirlAngleMask] + f * table[(iu + 1) & whirlAngleMask];
    const float q = d + delay + static_cast<float>(pos);
    const float fq = std::floor(q);
    const float r = q - fq;
    const int iq = static_cast<int>(fq);
    ring[iq & whirlRingMask] += v - r * v;
    ring[(iq + 1) & whirlRingMask] += r * v;
}

// The five-tap horn response of the row nearest to u, over the signal s and
// its history h with newest slot k.
inline float hornTap(const float (*response)[whirlTaps], float u, float s, const float* h, int k)
{
    const float* c = response[static_cast<int>(std::round(u)) & whirlAngleMask];
    return c[0] * s + c[1] * h[k] + c[2] * h[(k + 1) & whirlHistoryMask] + c[3] * h[(k + 2) & whirlHistoryMask] +
           c[4] * h[(k + 3) & whirlHistoryMask];
}

inline void pushHistory(float* h, int& k, float s)
{
    k = (k - 1) & whirlHistoryMask;
    h[k] = s;
}

inline float smooth(float memory, float x)
{
    return static_cast<float>(0.4 * memory + 0.4 * x);
}

// A position is used as a float; far beyond the table it would lose the
// fraction and overflow the integer conversion.
inline bool isUsableAngle(double a)
{
    return std::isfinite(a) && std::fabs(a) < 4.0;
}

} // namespace

static void bypassCopy(const float* in, float* left, float* right, float* hornLeft, float* hornRight,
                       float* drumLeft, float* drumRight, size_t n)
{
    for (size_t j = 0; j < n; ++j) {
        const float x = in[j];
        if (left)
            left[j] = x;
        if (right)
            right[j] = x;
        if (hornLeft)
            hornLeft[j] = x;
        if (hornRight)
            hornRight[j] = x;
        if (drumLeft)
            drumLeft[j] = 0.0f;
        if (drumRight)
            drumRight[j] = 0.0f;
    }
}

void whirlProc2(whirl_module* w, const float* in, float* left, float* right, float* hornLeft, float* hornRight,
                float* drumLeft, float* drumRight, size_t n)
{
    if (n == 0)
        return;
    if (w->bypass) {
        bypassCopy(in, left, right, hornLeft, hornRight, drumLeft, drumRight, n);
        return;
    }

    const double sr = w->sampleRateHz;
    const rotor_params horn = {
        w->hornBrakePos,
        std::fmod(1.25 - w->hornBrakePos, 1.0),
        static_cast<float>(rpmToTurns(10, sr)),
        static_cast<float>(rpmToTurns(3, sr)),
        static_cast<float>(rpmToTurns(60, sr)),
        w->hornAccelerationS,
        w->hornDecelerationS,
    };
    const rotor_params drum = {
        w->drumBrakePos,
        std::fmod(w->drumBrakePos + 0.75, 1.0),
        static_cast<float>(rpmToTurns(8, sr)),
        static_cast<float>(rpmToTurns(3, sr)),
        static_cast<float>(rpmToTurns(100, sr)),
        w->drumAccelerationS,
        w->drumDecelerationS,
    };

    const bool hornSettled = stepRotor(w->hornSpeed, w->hornAngle, w->hornDirection, w->hornTarget, horn, sr, n);
    const bool drumSettled = stepRotor(w->drumSpeed, w->drumAngle, w->drumDirection, w->drumTarget, drum, sr, n);
    const bool hornParking = parkRotor(w->hornSpeed, w->hornAngle, hornSettled, horn, n);
    const bool drumParking = parkRotor(w->drumSpeed, w->drumAngle, drumSettled, drum, n);

    // Speeds stay fixed for the call. A rotor state broken from outside
    // starts again from rest at angle 0 rather than indexing with garbage.
    if (!isUsableAngle(w->hornAngle) || !std::isfinite(w->hornSpeed)) {
        w->hornAngle = 0;
        w->hornSpeed = 0;
    }
    if (!isUsableAngle(w->drumAngle) || !std::isfinite(w->drumSpeed)) {
        w->drumAngle = 0;
        w->drumSpeed = 0;
    }
    double hornAngle = w->hornAngle;
    double drumAngle = w->drumAngle;
    const double hornSpeed = w->hornSpeed;
    const double drumSpeed = w->drumSpeed;
    const double factor = std::isfinite(w->hornMicAngleFactor) ? w->hornMicAngleFactor : 0.0;

    int pos = w->ringPos & whirlRingMask;
    int k1 = w->historyIndex[0] & whirlHistoryMask;
    int k2 = w->historyIndex[1] & whirlHistoryMask;
    int k3 = w->historyIndex[2] & whirlHistoryMask;
    float* h1 = w->history[0];
    float* h2 = w->history[1];
    float* h3 = w->history[2];
    float m1 = w->reflectionMemory[0];
    float m2 = w->reflectionMemory[1];
    float m3 = w->reflectionMemory[2];
    float m4 = w->reflectionMemory[3];

    float* hornRingL = w->ring[WHIRL_RING_HORN_L];
    float* hornRingR = w->ring[WHIRL_RING_HORN_R];
    float* drumRingL = w->ring[WHIRL_RING_DRUM_L];
    float* drumRingR = w->ring[WHIRL_RING_DRUM_R];
    const float* hornFwd = w->distance[WHIRL_HORN_FWD];
    const float* hornBwd = w->distance[WHIRL_HORN_BWD];
    const float* drumFwd = w->distance[WHIRL_DRUM_FWD];
    const float* drumBwd = w->distance[WHIRL_DRUM_BWD];
    const float(*tableA)[whirlTaps] = w->hornTableA;
    const float(*tableB)[whirlTaps] = w->hornTableB;
    const int* ho = w->pathAngleOffset;
    const int* dof = w->pathAngleOffset + 6;
    const float* he = w->hornPathDelay;
    const float* de = w->drumPathDelay;
    const float hornLevel = w->hornLevel;
    const float leakGain = w->leakGain;

    for (size_t j = 0; j < n; ++j) {
        // The tiny offset keeps the filters out of denormal numbers.
        const float x = static_cast<float>(in[j] + 1e-14);

        const float t = runSection(w->hornSectionB, runSection(w->hornSectionA, x));
        const float leak = leakGain * t;

        const double PL = (factor / 4.0 + hornAngle) * whirlAngles;
        const double PR = (1.0 - factor / 4.0 + hornAngle) * whirlAngles;

        float u = static_cast<float>(PL + ho[0]);
        writeRing(hornRingL, hornFwd, u, he[0], pos, hornTap(tableB, u, t, h1, k1));
        u = static_cast<float>(PR + ho[1]);
        writeRing(hornRingR, hornBwd, u, he[1], pos, hornTap(tableA, u, t, h1, k1));
        pushHistory(h1, k1, t);
        const float t1 = smooth(m1, t);
        m1 = t;

        u = static_cast<float>(PL + ho[2]);
        writeRing(hornRingL, hornBwd, u, he[2], pos, hornTap(tableA, u, t1, h2, k2));
        u = static_cast<float>(PR + ho[3]);
        writeRing(hornRingR, hornFwd, u, he[3], pos, hornTap(tableB, u, t1, h2, k2));
        pushHistory(h2, k2, t1);
        const float t2 = smooth(m2, t1);
        m2 = t1;

        u = static_cast<float>(PL + ho[4]);
        writeRing(hornRingL, hornFwd, u, he[4], pos, hornTap(tableB, u, t2, h3, k3));
        u = static_cast<float>(PR + ho[5]);
        writeRing(hornRingR, hornBwd, u, he[5], pos, hornTap(tableA, u, t2, h3, k3));
        pushHistory(h3, k3, t2);

        const double PD = drumAngle * whirlAngles;
        const float d1 = smooth(m3, x);
        m3 = x;
        const float d2 = smooth(m4, d1);
        m4 = d1;
        writeRing(drumRingL, drumFwd, static_cast<float>(PD + dof[0]), de[0], pos, x);
        writeRing(drumRingR, drumBwd, static_cast<float>(PD + dof[1]), de[1], pos, x);
        writeRing(drumRingL, drumBwd, static_cast<float>(PD + dof[2]), de[2], pos, d1);
        writeRing(drumRingR, drumFwd, static_cast<float>(PD + dof[3]), de[3], pos, d1);
        writeRing(drumRingL, drumFwd, static_cast<float>(PD + dof[4]), de[4], pos, d2);
        writeRing(drumRingR, drumBwd, static_cast<float>(PD + dof[5]), de[5], pos, d2);

        const float drumL = runSection(w->drumSectionLeft, drumRingL[pos]);
        const float drumR = runSection(w->drumSectionRight, drumRingR[pos]);
        const float hornL = hornRingL[pos] * hornLevel;
        const float hornR = hornRingR[pos] * hornLevel;
        if (left)
            left[j] = (hornL + drumL) + leak;
        if (right)
            right[j] = (hornR + drumR) + leak;
        if (hornLeft)
            hornLeft[j] = hornL + leak;
        if (hornRight)
            hornRight[j] = hornR + leak;
        if (drumLeft)
            drumLeft[j] = drumL;
        if (drumRight)
            drumRight[j] = drumR;

        hornRingL[pos] = 0;
        hornRingR[pos] = 0;
        drumRingL[pos] = 0;
        drumRingR[pos] = 0;
        pos = (pos + 1) & whirlRingMask;
        hornAngle = wrapTurns(hornAngle + hornSpeed);
        drumAngle = wrapTurns(drumAngle + drumSpeed);
    }

    w->ringPos = pos;
    w->historyIndex[0] = k1;
    w->historyIndex[1] = k2;
    w->historyIndex[2] = k3;
    w->hornAngle = hornAngle;
    w->drumAngle = drumAngle;

    // A NaN that entered the recursive memories would stay there for good;
    // the rings and history rings let it pass on their own.
    whirl_biquad* sections[4] = { &w->hornSectionA, &w->hornSectionB, &w->drumSectionLeft, &w->drumSectionRight };
    for (whirl_biquad* s : sections) {
        s->z1 = finiteOrZero(s->z1);
        s->z2 = finiteOrZero(s->z2);
    }
    w->reflectionMemory[0] = finiteOrZero(m1);
    w->reflectionMemory[1] = finiteOrZero(m2);
    w->reflectionMemory[2] = finiteOrZero(m3);
    w->reflectionMemory[3] = finiteOrZero(m4);

    if (hornParking)
        w->hornSpeed = 0;
    if (drumParking)
        w->drumSpeed = 0;
    if (!std::isfinite(w->hornSpeed) || !std::isfinite(w->hornAngle)) {
        w->hornSpeed = 0;
        w->hornAngle = 0;
    }
    if (!std::isfinite(w->drumSpeed) || !std::isfinite(w->drumAngle)) {
        w->drumSpeed = 0;
        w->drumAngle = 0;
    }
}

void whirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n)
{
    whirlProc2(w, in, left, right, nullptr, nullptr, nullptr, nullptr, n);
}

void whirlProc3(whirl_module* w, const float* in, float* left, float* right, float* drumLeft, float* drumRight,
                size_t n)
{
    if (!left || !right || !drumLeft || !drumRight)
        return;
    whirlProc2(w, in, nullptr, nullptr, left, right, drumLeft, drumRight, n);
    const float* g = w->widthGains;
    for (size_t j = 0; j < n; ++j) {
        const float hl = left[j], hr = right[j], dl = drumLeft[j], dr = drumRight[j];
        left[j] = hl * g[1] + hr * g[3] + dl * g[0] + dr * g[2];
        right[j] = hl * g[5] + hr * g[7] + dl * g[4] + dr * g[6];
    }
}
