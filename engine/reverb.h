// Small mono reverb: four feedback combs in parallel, three allpass-like
// stages in series, a two-point averaging low-pass, a little of the last stage
// fed back into the comb input, and a wet/dry mix.
#pragma once

#include "cfgParser.h"

struct control_function_table;

constexpr int reverbNumLines = 7;  // 0..3 combs, 4..6 allpasses

struct reverb_module {
    float* lineBuffer[reverbNumLines];
    float* lineStart[reverbNumLines];
    float* linePosition[reverbNumLines];
    float* lineEnd[reverbNumLines];  // one past the last slot used
    float lineGain[reverbNumLines];
    float smoothingValue;
    float feedbackValue;
    int baseLength[reverbNumLines];  // at baseRateHz
    double sampleRate;
    float inputGain;
    float feedbackGain;
    float wet;
    float dry;
};

reverb_module* allocReverb();  // null when memory is short
void initReverb(reverb_module* r, control_function_table* controls, double sampleRate);
void freeReverb(reverb_module* r);  // accepts null

// count mono samples from in to out (separate buffers); audio thread.
void reverb(reverb_module* r, const float* in, float* out, int count);

void setReverbMixFromMIDI(void* module, unsigned char value);
void setReverbInputGain(reverb_module* r, float gain);
void setReverbOutputGain(reverb_module* r, float gain);
void setReverbMix(reverb_module* r, float mix);

// 1 taken, 0 not ours or refused (refusals are reported).
int reverbConfig(reverb_module* r, const configfile_context* cfg);
const config_doc_row* reverbDoc();
