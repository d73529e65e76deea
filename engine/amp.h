// Guitar amplifier and cabinet simulator on the final stereo block: drive into
// an asymmetric soft clipper, a three-band tone stack and a cabinet low-pass,
// then volume and a hard limit. Single instance: its state is file-level.
//
// Threads: amp_set_param runs on the message thread, amp_process on the audio
// thread. The setters rebuild filter coefficients that the process reads
// without a lock, so callers hold the engine's parameter lock around both.
#pragma once

#include "settingRange.h"

// Gain, bass, mid, treble and volume; 5 is neutral for the tone controls.
constexpr setting_range ampSettingRange { 0, 10 };

struct amp_config {
    float gain;    // 0..10
    float bass;    // 0..10
    float mid;     // 0..10
    float treble;  // 0..10
    float volume;  // 0..10
    int cabinet;   // 0..4, 0 bypasses tone stack and cabinet
    bool enabled;
};

constexpr int ampNumCabinets = 5;

enum amp_param_id {
    AMP_PARAM_GAIN = 0,
    AMP_PARAM_BASS = 1,
    AMP_PARAM_MID = 2,
    AMP_PARAM_TREBLE = 3,
    AMP_PARAM_VOLUME = 4,
    AMP_PARAM_CABINET = 5,
    AMP_PARAM_ENABLED = 6,
};

// 0 on success, -1 for a null record (the module stays uninitialised).
int amp_init(const amp_config* config, int sampleRate, int bufferSize);
// frames interleaved stereo frames; in and out may be the same buffer.
void amp_process(const float* in, float* out, int frames);
// amp_process, then the given sections (the equaliser's) over the block in
// the same pass: the same samples as amp_process followed by their own pass,
// with the sections' recursions overlapping the amplifier's.
constexpr int ampFollowingSections = 3;
struct stereo_biquad;
void amp_process_then(const float* in, float* out, int frames, stereo_biquad* const following[ampFollowingSections]);
void amp_set_param(int id, float value);
float amp_get_param(int id);
const char* amp_get_cabinet_name(int index);
void amp_cleanup();
const char* amp_get_version();
