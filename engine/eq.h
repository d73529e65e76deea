// Three-band equaliser on the final stereo output: a low shelf at 120 Hz, a
// peak at 800 Hz and a high shelf at 3 kHz, each set 0..10 with 5 flat.
// Single instance: its state is file-level, and the three settings outlive
// eq_cleanup and the next eq_init.
//
// Threads: the setters run on the message thread, eq_process on the audio
// thread. The setters rebuild coefficients that the process reads without a
// lock, so callers hold the engine's parameter lock around both.
#pragma once

#include "settingRange.h"

// Each band's setting; 5 is flat.
constexpr setting_range eqSettingRange { 0, 10 };

// 0; when already initialised it changes nothing. -1 for a rate of 0 or less.
int eq_init(int sampleRate);
// frames interleaved stereo frames; in and out may be the same buffer.
void eq_process(const float* in, float* out, int frames);
// The three sections, low to high, for a caller that runs them in its own
// pass (the amplifier); false when not initialised.
struct stereo_biquad;
bool eq_sections(stereo_biquad* sections[3]);
void eq_set_low(float value);
void eq_set_mid(float value);
void eq_set_high(float value);
float eq_get_low();
float eq_get_mid();
float eq_get_high();
void eq_cleanup();
const char* eq_get_version();
