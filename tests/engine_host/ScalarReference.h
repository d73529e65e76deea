// The render chain as it was computed one sample at a time, kept here as the
// reference that the block-wise engine code must match. Each function works
// on the same module records as the engine's own; the amplifier and
// equaliser, whose engine state is process-wide, keep theirs in a
// ReferenceStereoStage.
#pragma once

#include "engine/stereoBiquad.h"

#include <cstddef>

struct corvanthe_engine;
struct preamp_module;
struct reverb_module;
struct tonegen_module;
struct whirl_module;

// Drains the key queue and renders the next fragment, as oscGenerateFragment.
void referenceGenerateFragment(tonegen_module* t, float* out);
void referencePreamp(preamp_module* p, const float* in, float* out, int count);
void referenceReverb(reverb_module* r, const float* in, float* out, int count);
void referenceWhirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n);

// Amplifier (soft clip, tone stack, cabinet, volume, limit) and then the
// equaliser, on interleaved stereo blocks.
struct ReferenceStereoStage {
    // Amplifier settings as amp_config holds them, equaliser settings 0..10.
    ReferenceStereoStage(int sampleRate, float gain, float bass, float mid, float treble, float volume,
                         float cabinetCutoffHz, float cabinetQ, float eqLow, float eqMid, float eqHigh);
    void process(float* interleaved, int frames);

    float drive, outScale;
    stereo_biquad amp[4];  // bass, mid, treble, cabinet
    stereo_biquad eq[3];   // low, mid, high
};

// The callback's render steps (chunks through tone generator, preamp,
// reverb and rotary speaker, then the stereo stage) with the reference
// modules; the scanner is the engine's own.
void referenceRenderBlock(corvanthe_engine* e, ReferenceStereoStage& stage, float* interleaved, int frames);
