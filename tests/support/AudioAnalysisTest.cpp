/*
 * Checks pitch detection, level and WAV reading against inputs whose answers are known beforehand.
 * Signals are sums of sines made here; WAV files are put together byte by byte and read back from
 * a temporary directory, so the reader is held to exact bytes.
 */
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<float> tones(std::initializer_list<double> hz, int rate, int n)
{
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (double f : hz)
            v += 0.3 * std::sin(2.0 * M_PI * f * i / rate);
        s[static_cast<size_t>(i)] = static_cast<float>(v);
    }
    return s;
}

TEST(AudioAnalysis, fundamentalOfKnownSignals)
{
    const struct {
        const char* name;
        std::vector<float> signal;
        double expected;
    } cases[] = {
        { "sine440", tones({ 440.0 }, 48000, 9600), 440.0 },
        { "sine261", tones({ 261.63 }, 44100, 8820), 261.63 },
        { "threeHarmonicsOf220", tones({ 220.0, 440.0, 660.0 }, 48000, 9600), 220.0 },
        { "silence", std::vector<float>(9600, 0.0f), 0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rate is told from the expected pitch: only the 261.63 case is made at 44100. A new
        // case at a rate other than 48000 needs its own choice here.
        const int rate = c.expected == 261.63 ? 44100 : 48000;
        EXPECT_NEAR(fundamentalHz(c.signal, rate, 50.0, 2000.0), c.expected, 0.5);
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> white(9600);
    for (float& v : white)
        v = noise(random);
    // Without a pitch the answer is exactly 0.0, for noise as for silence.
    EXPECT_EQ(fundamentalHz(white, 48000, 50.0, 2000.0), 0.0);
    // A sine's RMS is its peak over the root of two, here about 0.2121; one second holds 440 whole
    // periods, so no cut period shifts it.
    EXPECT_NEAR(rms(tones({ 440.0 }, 48000, 48000)), 0.3 / std::sqrt(2.0), 1e-4);
}

// Samples are interleaved stereo at 48000 Hz. The RIFF size leaves out its own first 8 bytes: 4
// for WAVE, 24 for the fmt chunk and 8 for the data header make 36, so four 16-bit samples give
// 44.
std::string wavFile(int format, int bits, const std::vector<int32_t>& samples)
{
    auto le = [](std::string& s, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size()) * static_cast<uint32_t>(bits / 8);
    std::string s = "RIFF";
    le(s, 36 + dataBytes, 4);
    s += "WAVEfmt ";
    le(s, 16, 4);
    le(s, static_cast<uint32_t>(format), 2);
    le(s, 2, 2);
    le(s, 48000, 4);
    le(s, 48000 * 2 * static_cast<uint32_t>(bits / 8), 4);
    le(s, 2 * static_cast<uint32_t>(bits / 8), 2);
    le(s, static_cast<uint32_t>(bits), 2);
    s += "data";
    le(s, dataBytes, 4);
    for (int32_t v : samples)
        le(s, static_cast<uint32_t>(v), bits / 8);
    return s;
}

TEST(AudioAnalysis, readsIntegerWavFiles)
{
    TempDir dir;
    // Full scale is 32768, so 16384 reads as 0.5; four samples make two frames, and channel 1
    // takes the second of each pair.
    const WavData w16 = readWav(dir.write("a.wav", wavFile(1, 16, { 16384, -32768, 0, 8192 })));
    ASSERT_TRUE(w16.valid);
    EXPECT_EQ(w16.sampleRate, 48000);
    EXPECT_EQ(w16.channels, 2);
    EXPECT_EQ(w16.frames(), 2u);
    EXPECT_EQ(w16.samples, (std::vector<float> { 0.5f, -1.0f, 0.0f, 0.25f }));
    EXPECT_EQ(w16.channel(1), (std::vector<float> { -1.0f, 0.25f }));

    const WavData w32 = readWav(dir.write("b.wav", wavFile(1, 32, { 1 << 30, -(1 << 29) })));
    ASSERT_TRUE(w32.valid);
    EXPECT_EQ(w32.samples, (std::vector<float> { 0.5f, -0.25f }));

    EXPECT_FALSE(readWav(dir.write("c.wav", "not a wave file")).valid);
    EXPECT_FALSE(readWav(dir.file("missing.wav")).valid);
}

}
