// The tone generator: a model of an electromechanical tonewheel generator
// with 91 wheels, 27 drawbar buses (nine per division) and 160 keys. Every
// wheel owns a precomputed wave buffer holding a whole number of its cycles;
// every key owns a list of (wheel, bus, level) contributions derived from the
// wiring model at the build.
#pragma once

#include "settingRange.h"
#include "vibrato.h"

#include <cstddef>
#include <cstdint>

struct configfile_context;
struct config_doc_row;
struct corvanthe_modules;
struct control_function_table;

constexpr int numWheels = 91;        // wheels 1..91; index 0 is never a wheel
constexpr int wheelSlots = numWheels + 1;
constexpr int numBuses = 27;         // 0-8 upper, 9-17 lower, 18-26 pedal
constexpr int busesPerManual = 9;
constexpr int numKeys = 160;         // 0-60 upper, 64-124 lower, 128-159 pedal
constexpr int numDrawbarSettings = 9;  // 0 in (silent) .. 8 fully out
constexpr int fragmentFrames = 128;  // the generator renders fixed fragments
constexpr int numEnvelopes = 9;
constexpr int keyQueueWords = 1024;
constexpr int maxRenderInstructions = 256;
constexpr int numHarmonics = 12;
constexpr int keyCompressionEntries = 128;
constexpr int eqvEntries = 128;
constexpr int poolBlockSlots = 200;

// Elements of every list of the module. In a harmonic list `wheel` holds the
// harmonic number.
struct ListElement {
    ListElement* next;
    int16_t wheel;
    int16_t bus;
    float level;
};

// Oscillator flags, cleared after each fragment.
constexpr uint16_t oscReleased = 1;
constexpr uint16_t oscStarted = 2;
constexpr uint16_t oscMixChanged = 4;

struct oscillator {
    float* wave;          // owned; null for wheels outside the model's range
    size_t length;        // samples in wave
    double frequency;     // Hz
    double attenuation;   // level from the level curve, 0..1
    size_t position;      // read position in wave
    int activeIndex;      // position in activeList, -1 when not sounding
    uint16_t flags;
};

// One wheel's share of the held keys.
struct oscillator_mix {
    float busLevel[numBuses];  // summed contribution levels, by bus
    int busCount[numBuses];    // contributions summed, by bus
    int refCount;              // contributions from all held keys
    float upperSum, lowerSum, pedalSum;  // bus levels weighted by the drawbars
    float percussionLevel, dryLevel, vibratoLevel;
};

// One step of a fragment's render program. Opcode bit 0: 0 store, 1 add;
// bit 1: 0 constant gains, 1 gains ramped along the envelope.
struct render_instruction {
    int16_t opcode;
    int count;              // samples, 1..128
    size_t offset;          // first fragment sample written
    const float* source;    // first wave sample read
    const float* envelope;  // envelope value for the first sample (ramped only)
    float dryStart, dryEnd;
    float percussionStart, percussionEnd;
    float vibratoStart, vibratoEnd;
};

// Routing bits.
constexpr uint32_t routeLowerVibrato = 1;
constexpr uint32_t routeUpperVibrato = 2;
constexpr uint32_t routePercussion = 4 | 8;

struct tonegen_module {
    ListElement* poolBlocks;  // first pool block; slot 0 links blocks, slot 1 heads the free list

    oscillator_mix mixes[wheelSlots];
    int activeList[wheelSlots];
    int activeCount;

    uint16_t keyQueue[keyQueueWords];
    uint16_t* keyQueueWrite;
    uint16_t* keyQueueRead;
    uint16_t* keyQueueEnd;
    uint32_t keyQueueDropped;  // presses refused because the ring was full

    float keyCompression[keyCompressionEntries];  // output gain by keys held
    int keysDown;

    render_instruction instructions[maxRenderInstructions];
    render_instruction* instructionWrite;
    render_instruction* instructionRead;

    float attackEnvelopes[numEnvelopes][fragmentFrames];
    float releaseEnvelopes[numEnvelopes][fragmentFrames];
    int attackModel, releaseModel;  // 0 click, 1 cosine, 2 linear, 3 shelf
    float attackClickLevel, releaseClickLevel;
    float keyclickGain;
    int clickMinLength, clickMaxLength;  // samples 0..128; -1 derives from the sample rate

    uint32_t routing;
    uint32_t routingInUse;

    int percussionBus;
    int percussionBusA, percussionBusB;
    int upperKeysDown;

    float swellGain;
    float outputLevel;

    double tuning;
    int temperament;  // 0 equal, 1 gear60, 2 gear50

    oscillator oscillators[wheelSlots];
    int keyDown[numKeys];
    float busLevels[numBuses];
    float drawbarGains[numBuses][numDrawbarSettings];
    int16_t drawbarsChanged;

    int percussionEnabled;
    int percussionTriggerBus;      // muted while percussion is on; -1 none
    int percussionTriggerSetting;  // drawbar setting remembered for it
    int percussionSoft, percussionFast;
    double percussionFastSeconds, percussionSlowSeconds;
    float percussionEnvelope;
    float percussionStartLevel;
    float percussionDecay;
    float percussionGain;
    float percussionNormalStart, percussionSoftStart;
    float percussionDecays[4];  // normal-fast, soft-fast, normal-slow, soft-slow
    float percussionSwellFactors[2];  // normal, soft
    float percussionSwellFactor;

    int model;
    double wavePrecision;  // largest accepted wave-length error, samples
    int eqMacro;           // 0 chspline, 1 peak24, 2 peak46
    double eqvCeiling;
    double eqv[eqvEntries];
    uint8_t eqvSet[eqvEntries];
    double eqP1y, eqR1y, eqP4y, eqR4y;

    double compartmentCrosstalk;
    double transformerCrosstalk;
    double terminalStripCrosstalk;
    double wiringCrosstalk;
    double contributionFloor;
    double contributionMin;

    double harmonicLevels[numHarmonics];  // harmonics 1..12
    ListElement* harmonicLists[wheelSlots];   // 0 for all wheels, w for wheel w
    ListElement* terminalLists[wheelSlots];   // (wheel, level) heard at terminal t
    ListElement* taperLists[numKeys];         // (wheel, bus, level) before crosstalk
    ListElement* crosstalkLists[numKeys];     // extra wiring leakage
    ListElement* contributionLists[numKeys];  // final, sorted by wheel then bus

    uint16_t releasedWheels[wheelSlots];

    float dryBuffer[fragmentFrames];
    float vibratoInput[fragmentFrames];
    float vibratoOutput[fragmentFrames];
    float percussionBuffer[fragmentFrames];

    float swellTarget, swellCurrent, swellSmoothing;
    float percussionLastSample;
    float compressionCurrent;

    vibrato_scanner scanner;

    control_function_table* controls;  // where reports go; not owned
};

/* ---- lifecycle (engine-creation thread) ---- */

tonegen_module* allocTonegen();  // null on failure
void initToneGenerator(tonegen_module* t, control_function_table* controls);
void freeToneGenerator(tonegen_module* t);  // accepts null
ListElement* newListElement(tonegen_module* t);
// Appends one element from the pool at the tail of a list.
void appendListElement(tonegen_module* t, ListElement** list, int wheel, int bus, float level);
void freeListElements(ListElement* firstBlock);
// Fills the empty taper lists of one manual (61 keys, nine buses).
void applyManualDefaults(tonegen_module* t, int keyOffset, int busOffset);

/* ---- keys and rendering (audio thread) ---- */

// Keys 0..159; others are ignored. A press of a held key releases it first,
// so it strikes again. The key ring keeps room for a release of every key:
// when it is that full a press is refused (the key stays up) and counted in
// keyQueueDropped, and a release always goes in.
void oscKeyOn(tonegen_module* t, unsigned char key);
void oscKeyOff(tonegen_module* t, unsigned char key);
// Applies the queued key events and renders the next fragmentFrames mono
// samples into out.
void oscGenerateFragment(tonegen_module* t, float* out);

/* ---- settings read by the build ---- */

void setToneGeneratorModel(tonegen_module* t, int model);
void setWavePrecision(tonegen_module* t, double precision);
void setTuning(tonegen_module* t, double hz);
double dBToGain(double db);

/* ---- routing ---- */

void setVibratoUpper(tonegen_module* t, int on);
void setVibratoLower(tonegen_module* t, int on);
int getVibratoRouting(tonegen_module* t);

/* ---- drawbars, swell pedals, percussion (audio thread) ---- */

void setDrawbar0(void* t, unsigned char v);
void setDrawbar1(void* t, unsigned char v);
void setDrawbar2(void* t, unsigned char v);
void setDrawbar3(void* t, unsigned char v);
void setDrawbar4(void* t, unsigned char v);
void setDrawbar5(void* t, unsigned char v);
void setDrawbar6(void* t, unsigned char v);
void setDrawbar7(void* t, unsigned char v);
void setDrawbar8(void* t, unsigned char v);
void setDrawbar9(void* t, unsigned char v);
void setDrawbar10(void* t, unsigned char v);
void setDrawbar11(void* t, unsigned char v);
void setDrawbar12(void* t, unsigned char v);
void setDrawbar13(void* t, unsigned char v);
void setDrawbar14(void* t, unsigned char v);
void setDrawbar15(void* t, unsigned char v);
void setDrawbar16(void* t, unsigned char v);
void setDrawbar17(void* t, unsigned char v);
void setDrawbar18(void* t, unsigned char v);
void setDrawbar19(void* t, unsigned char v);
void setDrawbar20(void* t, unsigned char v);
void setDrawbar21(void* t, unsigned char v);
void setDrawbar22(void* t, unsigned char v);
void setDrawbar23(void* t, unsigned char v);
void setDrawbar24(void* t, unsigned char v);
void setDrawbar25(void* t, unsigned char v);
void setDrawbar26(void* t, unsigned char v);
// By bus, in registration order.
extern void (*const drawbarFunctions[numBuses])(void*, unsigned char);
// Applies one drawbar setting 0..8 to a bus, with the percussion trigger-bus rule.
void applyDrawbarSetting(tonegen_module* t, int bus, int setting);
// manual 0 upper, 1 lower, 2 pedal (others count as upper); settings are
// limited to 0..8.
void setDrawBars(corvanthe_modules* m, unsigned int manual, const int settings[busesPerManual]);

void setSwellPedal1FromMIDI(void* t, unsigned char v);
void setSwellPedal2FromMIDI(void* t, unsigned char v);

void setPercEnableFromMIDI(void* t, unsigned char v);
void setPercVolumeFromMIDI(void* t, unsigned char v);
void setPercDecayFromMIDI(void* t, unsigned char v);
void setPercHarmonicFromMIDI(void* t, unsigned char v);
void setPercussionEnabled(tonegen_module* t, int on);
void setPercussionFast(tonegen_module* t, int fast);
void setPercussionVolume(tonegen_module* t, int soft);
void setPercussionFirst(tonegen_module* t, int first);
void setFastPercussionDecay(tonegen_module* t, double seconds);
void setSlowPercussionDecay(tonegen_module* t, double seconds);
void setNormalPercussionGain(tonegen_module* t, double g);
void setSoftPercussionGain(tonegen_module* t, double g);
void setPercussionGainScaling(tonegen_module* t, double g);
double getPercDecayConst_spl(double a, double b, double n);
double getPercDecayConst_sec(double a, double b, double t);

/* ---- key click envelopes ---- */

void initEnvelopes(tonegen_module* t);
constexpr setting_range keyclickLevelRange { 0, 1 };
// Clamped to keyclickLevelRange; rebuilds the envelopes.
void setKeyclickGain(tonegen_module* t, float gain);
void setEnvAttackModel(tonegen_module* t, int model);
void setEnvReleaseModel(tonegen_module* t, int model);
void setEnvAttackClickLevel(tonegen_module* t, double level);
void setEnvReleaseClickLevel(tonegen_module* t, double level);
void setEnvAtkClkMinLength(tonegen_module* t, double x);
void setEnvAtkClkMaxLength(tonegen_module* t, double x);
void recomputeEnvelopes(tonegen_module* t);
// Burst lengths the build derives when none is configured: 8 and 40 samples
// at 22050 Hz, scaled to the sample rate and limited to 128.
int defaultClickMinLength(double sampleRate);
int defaultClickMaxLength(double sampleRate);

/* ---- configuration ---- */

int oscConfig(tonegen_module* t, const configfile_context* cfg);
const config_doc_row* oscDoc();
