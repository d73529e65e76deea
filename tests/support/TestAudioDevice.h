// A real default audio output for tests: a temporary HOME whose ~/.asoundrc
// makes ALSA's default PCM a converter to 32-bit integers, then a file writer
// (a WAV file) in front of the null device. The null device takes samples as fast as they come, so a stream
// runs faster than real time and a test waits only for callbacks, never for
// the clock. Create it before anything initialises PortAudio.
#pragma once

#include "TempFiles.h"

#include <string>
#include <vector>

class TestAudioDevice {
public:
    TestAudioDevice();
    const std::string& wavPath() const { return wav; }
    const TempHome& home() const { return tempHome; }

private:
    TempHome tempHome;
    std::string wav;
};

// A WAV file read back: format fields and the samples as floats in -1..1,
// interleaved.
struct WavData {
    bool valid = false;
    int format = 0;  // 1 integer PCM, 3 float
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
    std::vector<float> channel(int c, size_t firstFrame = 0) const;
};

WavData readWav(const std::string& path);

// Root mean square of a signal.
double rms(const std::vector<float>& signal);
// The fundamental of a periodic signal in Hz, from the autocorrelation's first
// peak between the periods of maxHz and minHz; 0 when none stands out.
double fundamentalHz(const std::vector<float>& signal, int sampleRate, double minHz, double maxHz);
