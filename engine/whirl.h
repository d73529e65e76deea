// Rotary speaker: the mono organ signal becomes the two microphone signals
// of a cabinet with a rotating treble horn and a rotating bass drum. Doppler
// shift comes from angle-dependent delays written into delay rings, the
// horn's beaming from an angle-dependent five-tap response, and each rotor
// adds two early reflections per microphone.
//
// The record is about 1.4 MB: allocate it with allocWhirl, never on the stack.
#pragma once

#include "settingRange.h"

#include <cstddef>

struct control_function_table;
struct configfile_context;
struct config_doc_row;

constexpr int whirlAngles = 16384;     // angle index = angle in turns x 16384
constexpr int whirlAngleMask = whirlAngles - 1;
constexpr int whirlRingSize = 2048;    // delay-ring length, samples
constexpr int whirlRingMask = whirlRingSize - 1;
constexpr int whirlHistorySize = 8;
constexpr int whirlHistoryMask = whirlHistorySize - 1;
constexpr int whirlTaps = 5;
constexpr int whirlNumPairs = 9;

// Microphone-distance tables (samples by angle index).
enum whirlDistanceTable {
    WHIRL_HORN_FWD = 0,  // horn mouth to microphone, plus the horn x offset
    WHIRL_DRUM_FWD = 1,  // drum to microphone
    WHIRL_HORN_BWD = 2,  // horn, mirrored angle, minus the horn x offset
    WHIRL_DRUM_BWD = 3,  // drum, mirrored angle
};

enum whirlRing { WHIRL_RING_HORN_L = 0, WHIRL_RING_HORN_R, WHIRL_RING_DRUM_L, WHIRL_RING_DRUM_R };

// One direct-form-II section; coefficients divided by a0.
struct whirl_biquad {
    float a1, a2, b0, b1, b2;
    float z1, z2;
};

struct whirl_speed_pair {
    double horn;  // turns per sample
    double drum;
};

struct whirl_module {
    double sampleRateHz;
    int bypass;
    double hornBrakePos;  // 0 free stop; 0 < p <= 1 the stop position
    double drumBrakePos;

    // One guard entry past the end repeats entry 0, so that an interpolation
    // reads both neighbours without wrapping.
    float distance[4][whirlAngles + 1];
    float hornTableA[whirlAngles][whirlTaps];
    float hornTableB[whirlAngles][whirlTaps];  // B[16383 - r] = A[r]
    float hornColumns[whirlTaps][whirlAngles];  // A by column: [c][r] = A[r][c]

    // Recent horn samples of the direct, first- and second-reflection signals.
    float history[3][whirlHistorySize];
    int historyIndex[3];  // newest slot of each ring

    // Angle-index offsets: horn paths 0..5, drum paths 6..11, each in the
    // order left direct, right direct, left/right first, left/right second
    // reflection.
    int pathAngleOffset[12];

    double hornAngle, drumAngle;  // turns, 0 <= angle < 1
    double hornMicAngleFactor;    // 1 - microphone angle / 180

    float hornSlowRpm, hornFastRpm, drumSlowRpm, drumFastRpm;
    // Exponential time constants of the speed changes, seconds.
    float hornAccelerationS, hornDecelerationS, drumAccelerationS, drumDecelerationS;

    whirl_speed_pair speedPairs[whirlNumPairs];  // pair = 3 x horn state + drum state
    int presetToPair[3];
    int preset;  // 0 slow, 1 stop, 2 fast

    int hornDirection, drumDirection;  // +1 speeding up, -1 slowing down, 0 settled
    double hornSpeed, drumSpeed;       // turns per sample
    double hornTarget, drumTarget;

    float hornPathDelay[6];  // samples
    float hornRadiusCm, drumRadiusCm;
    float speedOfSoundMps;
    float micDistanceCm;  // from the rotor axis
    float hornOffsetXCm, hornOffsetZCm;
    float drumPathDelay[6];

    float ring[4][whirlRingSize];  // by whirlRing
    int ringPos;  // the slot read and cleared next

    // Previous inputs of the reflection smoothers: horn first, horn second,
    // drum first, drum second.
    float reflectionMemory[4];

    whirl_biquad drumSectionLeft, drumSectionRight;
    int drumFilterType;
    double drumFilterHz, drumFilterQ, drumFilterGainDb;

    whirl_biquad hornSectionA;
    float hornFilterAType;  // holds a whole number
    float hornFilterAHz, hornFilterAQ, hornFilterAGainDb;
    whirl_biquad hornSectionB;
    float hornFilterBType;
    float hornFilterBHz, hornFilterBQ, hornFilterBGainDb;

    // Kept from their configuration keys; nothing reads them.
    float combAFeedback;
    int combADelay;
    float combBFeedback;
    int combBDelay;

    float hornLevel;  // gain of the horn rings at the outputs
    float hornLeak;   // share of the filtered horn signal passed straight on
    float leakGain;   // hornLevel x hornLeak, set by the build

    float drumWidth, hornWidth;  // -1 left microphone only, 0 stereo, 1 right only
    // drum sqrt(1-p), horn sqrt(1-p), drum sqrt(p), horn sqrt(p),
    // drum sqrt(n), horn sqrt(n), drum sqrt(1-n), horn sqrt(1-n);
    // p = width clamped to 0..1, n = -width clamped to 0..1.
    float widthGains[8];

    control_function_table* controls;  // where reports go; not owned
};

// Module life.
whirl_module* allocWhirl();  // zero-filled with defaults; null when out of memory
void initWhirl(whirl_module* w, control_function_table* controls, double sampleRateHz);
void freeWhirl(whirl_module* w);  // accepts null
void computeOffsets(whirl_module* w);  // ring, distance tables and paths; called by the build

// Every setting back to its default; rotor angles, speeds, targets and
// directions cleared. Tables stay until the next build.
void initValues(whirl_module* w);

// Speed selection.
void computeRotationSpeeds(whirl_module* w);
void useRevOption(whirl_module* w, int pair, int flags);  // flag 1 report the pair, 2 set and report the preset
void setRevSelect(whirl_module* w, int preset);

// Controller functions (audio thread). Registered by the build.
void setWhirlSustainPedal(void* w, unsigned char v);  // "rotary.speed-toggle"
void revControl(void* w, unsigned char v);            // "rotary.speed-preset"
void revControlAll(void* w, unsigned char v);         // "rotary.speed-select"
void setHornFilterAType(void* w, unsigned char v);
void setHornFilterAFrequency(void* w, unsigned char v);
void setHornFilterAQ(void* w, unsigned char v);
void setHornFilterAGain(void* w, unsigned char v);
void setHornFilterBType(void* w, unsigned char v);
void setHornFilterBFrequency(void* w, unsigned char v);
void setHornFilterBQ(void* w, unsigned char v);
void setHornFilterBGain(void* w, unsigned char v);
void setHornBrakePosition(void* w, unsigned char v);
void setDrumBrakePosition(void* w, unsigned char v);
void setHornAcceleration(void* w, unsigned char v);
void setHornDeceleration(void* w, unsigned char v);
void setDrumAcceleration(void* w, unsigned char v);
void setDrumDeceleration(void* w, unsigned char v);

// The rotor settings' ranges: their keys refuse values outside them, the
// direct setters clamp into them. They keep every sound path inside its delay
// ring and the rotors under control.
constexpr setting_range hornSlowRpmRange { 5, 200 };
constexpr setting_range hornFastRpmRange { 100, 900 };
constexpr setting_range drumSlowRpmRange { 5, 100 };
constexpr setting_range drumFastRpmRange { 60, 600 };
constexpr setting_range hornSpeedChangeRange { 0.05, 2 };  // seconds
constexpr setting_range drumSpeedChangeRange { 0.5, 10 };  // seconds

// Direct settings from the message thread; the caller holds the engine's
// parameter lock. Values are clamped to the ranges above; a non-finite value
// is ignored. The RPM setters re-select the preset's pair.
void whirlSetHornSlowRpm(whirl_module* w, float rpm);
void whirlSetHornFastRpm(whirl_module* w, float rpm);
void whirlSetDrumSlowRpm(whirl_module* w, float rpm);
void whirlSetDrumFastRpm(whirl_module* w, float rpm);
void whirlSetHornAcceleration(whirl_module* w, float seconds);
void whirlSetHornDeceleration(whirl_module* w, float seconds);
void whirlSetDrumAcceleration(whirl_module* w, float seconds);
void whirlSetDrumDeceleration(whirl_module* w, float seconds);

// Typed filter setters: out-of-range values are ignored; a stored value
// recomputes its section when all four settings of the filter are valid.
void isetHornFilterAType(whirl_module* w, int type);       // taken mod 9
void fsetHornFilterAFrequency(whirl_module* w, float hz);  // 250..8000
void fsetHornFilterAQ(whirl_module* w, float q);           // 0.01..6
void fsetHornFilterAGain(whirl_module* w, float gainDb);   // -48..48
void isetHornFilterBType(whirl_module* w, int type);
void fsetHornFilterBFrequency(whirl_module* w, float hz);
void fsetHornFilterBQ(whirl_module* w, float q);
void fsetHornFilterBGain(whirl_module* w, float gainDb);
void isetDrumFilterType(whirl_module* w, int type);
void fsetDrumFilterFrequency(whirl_module* w, float hz);   // 20..8000
void fsetDrumFilterQ(whirl_module* w, float q);            // 0.01..6
void fsetDrumFilterGain(whirl_module* w, float gainDb);    // -48..48

void fsetDrumMicWidth(whirl_module* w, float width);
void fsetHornMicWidth(whirl_module* w, float width);

// Rendering (audio thread). Outputs are written, not added to; sample j of
// the input is read before sample j of any output is written, so an output
// may be the input buffer. Null optional outputs are not written.
void whirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n);
void whirlProc2(whirl_module* w, const float* in, float* left, float* right, float* hornLeft, float* hornRight,
                float* drumLeft, float* drumRight, size_t n);
// Horn parts into left/right, drum parts into the two scratch buffers, then
// left and right mixed by the width gains. Every buffer is required.
void whirlProc3(whirl_module* w, const float* in, float* left, float* right, float* drumLeft, float* drumRight,
                size_t n);

// Configuration keys.
int whirlConfig(whirl_module* w, const configfile_context* c);  // 1 taken, 0 not taken
const config_doc_row* whirlDoc();
