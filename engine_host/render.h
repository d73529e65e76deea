// The steps of the render callback that work on the finished output block,
// exposed so they can be checked on their own with prepared blocks.
#pragma once

struct corvanthe_engine;

// The run state a start resets before the stream runs: counters, underflow
// and stability state, the restart threshold (about ten seconds of callbacks)
// and a fade-in of half a second from gain 0.
void resetRunState(corvanthe_engine* engine);
// Renders frames of interleaved stereo through the chunked chain, the
// amplifier and the equaliser (the callback's render steps, under param_lock).
void renderBlock(corvanthe_engine* engine, float* interleaved, int frames);
// Fades in from gain 0 to 1 over half a second after each start.
void applyFadeIn(corvanthe_engine* engine, float* interleaved, int frames);
// Limits every sample to -1..1 (NaN becomes 0): the stream converts without
// clipping and integer devices would wrap.
void limitOutput(float* interleaved, int frames);
// RMS of each channel of the block into level_left and level_right.
void measureLevels(corvanthe_engine* engine, const float* interleaved, int frames);
