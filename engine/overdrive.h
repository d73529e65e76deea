// Preamp and overdrive on the mono organ signal. Clean, it copies its input.
// Overdriven, the scaled input passes a short input filter, a biased
// odd-symmetric saturating curve inside three feedback loops (one before the
// curve, one after it, and a global negative feedback around it) and a
// 33-tap output filter. A leaky sum of the input level lowers the bias under
// load, the way a tube stage's supply sags.
#pragma once

#include "cfgParser.h"

struct control_function_table;

constexpr int preampInputRing = 64;
constexpr int preampStageRing = 128;
constexpr int preampTaps = 33;
constexpr int preampSubTaps = 9;

struct preamp_module {
    float inputHistory[preampInputRing];  // scaled input, newest at inputPosition
    int inputPosition;
    float stageHistory[preampStageRing];  // transfer-stage output, newest at stagePosition
    int stagePosition;
    // The four interleaved parts of the prototype: A holds taps 0, 4, .., 32;
    // B taps 3, 7, .., 31; C taps 2, 6, .., 30; D taps 1, 5, .., 29.
    float subFilterA[preampSubTaps];
    float subFilterB[preampSubTaps];
    float subFilterC[preampSubTaps];
    float subFilterD[preampSubTaps];
    float outputFilter[preampTaps];
    int clean;  // 1 copy, 0 overdrive
    float outputGain;
    float inputGain;
    float sag;          // leaky sum of |scaled input|
    float sagFeedback;  // per-sample decay of the sag, below 1
    float biasBase;
    float bias;
    float biasNorm;  // 1 - 1/(bias^2 + 1)
    float fbState;
    float fb;  // loop before the curve, below 1
    float fb2State;
    float fb2;  // loop after the curve, below 1
    float gfb;  // global feedback factor (the negated setting)
    float lastStageOutput;
    float sagToBias;  // how far the sag lowers the bias
};

// The 33-tap prototype filter, symmetric about tap 16.
extern const float preampPrototype[preampTaps];

preamp_module* allocPreamp();  // clean; null when memory is short
void initPreamp(preamp_module* p, control_function_table* controls);
void freePreamp(preamp_module* p);  // accepts null

// count mono samples from in to out (separate buffers); returns out. Audio thread.
float* preamp(preamp_module* p, const float* in, float* out, int count);
void overdrive(preamp_module* p, const float* in, float* out, int count);

// The saturating curve: through 0, odd-symmetric, tending to +-1/(bias^2 + 1).
float preampTransfer(float u, float bias, float biasNorm);
float preampBiasNorm(float bias);

// Controller functions (module is the preamp_module, value 0..127).
void ctl_biased(void* module, unsigned char value);
void ctl_biased_fb(void* module, unsigned char value);
void ctl_biased_fb2(void* module, unsigned char value);
void ctl_biased_gfb(void* module, unsigned char value);
void ctl_sagtoBias(void* module, unsigned char value);
void ctl_biased_fat(void* module, unsigned char value);
void setCleanCC(void* module, unsigned char value);
void setInputGain(void* module, unsigned char value);
void setOutputGain(void* module, unsigned char value);

// Direct setters with x from 0 to 1 (limited to that range).
void setClean(preamp_module* p, int isClean);
void fsetInputGain(preamp_module* p, float x);
void fsetOutputGain(preamp_module* p, float x);
void fctl_biased(preamp_module* p, float x);
void cfg_biased(preamp_module* p, float x);
void fctl_biased_fb(preamp_module* p, float x);
void fctl_biased_fb2(preamp_module* p, float x);
void fctl_biased_gfb(preamp_module* p, float x);
void fctl_sagtoBias(preamp_module* p, float x);
void fctl_biased_fat(preamp_module* p, float x);

// 1 for any of its keys (bad values reported and ignored), 0 otherwise.
int ampConfig(preamp_module* p, const configfile_context* cfg);
const config_doc_row* ampDoc();
