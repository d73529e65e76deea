/*
 * Sets up a default ALSA output that ends in a WAV file, and measures what was played. The
 * constructor writes the configuration into the temporary home and drops the one ALSA holds, so
 * the default PCM opened next leads to wavPath(). readWav() turns the file into floats, channel()
 * picks one channel, and rms() and fundamentalHz() give level and pitch. A file that cannot be
 * read leaves `valid` false.
 */
#include "TestAudioDevice.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>

TestAudioDevice::TestAudioDevice()
{
    wav = tempHome.home() + "/output.wav";
    // The file writer stores the samples as they come but labels 32-bit
    // float data as integer PCM, so a plug converts to 32-bit integers first.
    tempHome.tree().write(".asoundrc",
                          "pcm.!default {\n"
                          "    type plug\n"
                          "    slave { pcm \"corvanthe_wav\" format S32_LE }\n"
                          "}\n"
                          "pcm.corvanthe_wav {\n"
                          "    type file\n"
                          "    slave.pcm \"null\"\n"
                          "    file \"" + wav + "\"\n"
                          "    format \"wav\"\n"
                          "}\n");
    // ALSA reads its configuration once and keeps it: after anything of the
    // process opened ALSA under another HOME, it would never see this one.
    snd_config_update_free_global();
}

std::vector<float> WavData::channel(int c, size_t firstFrame) const
{
    std::vector<float> out;
    // In stereo, frame 3 of channel 1 is samples[3 * 2 + 1], the eighth. c must be below the
    // channel count; a first frame past the end gives an empty result.
    for (size_t f = firstFrame; f < frames(); ++f)
        out.push_back(samples[f * static_cast<size_t>(channels) + static_cast<size_t>(c)]);
    return out;
}

static uint32_t le32(const unsigned char* p)
{
    // The top byte is made unsigned first, because 128 or more shifted by 24 does not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static uint16_t le16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

WavData readWav(const std::string& path)
{
    WavData w;
    const std::string bytes = readFile(path);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    // The size is tested first, so that neither comparison reads past the end.
    if (size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0)
        return w;
    size_t pos = 12;
    bool haveFormat = false;
    // A turn needs the 8 bytes of a chunk's name and length; a shorter rest ends the search.
    while (pos + 8 <= size) {
        const uint32_t chunkSize = le32(p + pos + 4);
        const unsigned char* body = p + pos + 8;
        // The data chunk's length may still be a placeholder; take what is there.
        const size_t available = size - (pos + 8) < chunkSize ? size - (pos + 8) : chunkSize;
        if (memcmp(p + pos, "fmt ", 4) == 0 && available >= 16) {
            w.format = le16(body);
            w.channels = le16(body + 2);
            w.sampleRate = static_cast<int>(le32(body + 4));
            w.bitsPerSample = le16(body + 14);
            // Samples can be read only once their width is known, so a data chunk ahead of the
            // format is passed over.
            haveFormat = true;
        } else if (memcmp(p + pos, "data", 4) == 0 && haveFormat) {
            const int bytesPerSample = w.bitsPerSample / 8;
            // A width below 8 bits gives 0 bytes, and the loop below would never advance.
            if (bytesPerSample == 0)
                return w;
            // A sample cut off at the end is left out: 10 bytes at 4 each give two samples.
            for (size_t i = 0; i + static_cast<size_t>(bytesPerSample) <= available; i += static_cast<size_t>(bytesPerSample)) {
                const unsigned char* s = body + i;
                float v = 0.0f;
                if (w.format == 3 && bytesPerSample == 4) {
                    // The bits already are a float, so they are copied and not converted.
                    uint32_t bits = le32(s);
                    memcpy(&v, &bits, 4);
                } else if (bytesPerSample == 4) {
                    v = static_cast<float>(static_cast<int32_t>(le32(s)) / 2147483648.0);
                } else if (bytesPerSample == 2) {
                    v = static_cast<float>(static_cast<int16_t>(le16(s)) / 32768.0);
                } else if (bytesPerSample == 3) {
                    // The three bytes fill the top of the integer, so the sample's sign bit
                    // becomes the integer's and the 32-bit divisor fits: bytes 00 00 C0 give -0.5.
                    const int32_t x = static_cast<int32_t>((s[0] << 8) | (s[1] << 16) | (static_cast<uint32_t>(s[2]) << 24));
                    v = static_cast<float>(x / 2147483648.0);
                }
                w.samples.push_back(v);
            }
            w.valid = w.channels > 0;
            return w;
        }
        // Chunks are padded to an even length by a byte their length does not count: 5 bytes of
        // content move the position by 8 + 5 + 1 = 14.
        pos += 8 + chunkSize + (chunkSize & 1);
    }
    return w;
}

double rms(const std::vector<float>& signal)
{
    if (signal.empty())
        return 0.0;
    double sum = 0.0;
    for (float v : signal)
        sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(signal.size()));
}

double fundamentalHz(const std::vector<float>& signal, int sampleRate, double minHz, double maxHz)
{
    // Lags are periods in samples: at 48000 Hz, limits of 100 and 1000 Hz give lags 48 to 481.
    const size_t minLag = static_cast<size_t>(sampleRate / maxHz);
    const size_t maxLag = static_cast<size_t>(sampleRate / minHz) + 1;
    // Keeps the subtraction below from wrapping around, and minLag - 1 from falling below zero.
    if (signal.size() < 2 * maxLag || minLag < 1)
        return 0.0;
    // The same n samples are summed for each lag, so the sums compare fairly. With 2000 samples
    // and maxLag 481, n is 1518 and the last index read is 1517 + 482 = 1999.
    const size_t n = signal.size() - maxLag - 1;  // lags run to maxLag + 1
    auto correlation = [&](size_t lag) {
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i)
            sum += static_cast<double>(signal[i]) * signal[i + lag];
        return sum;
    };
    const double energy = correlation(0);
    if (energy <= 0.0)
        return 0.0;
    std::vector<double> r(maxLag + 2, 0.0);
    // One lag more at either end gives the first and last candidates both neighbours.
    for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag)
        r[lag] = correlation(lag);
    // The first local maximum that reaches most of the strongest one: the
    // period itself, not one of its multiples.
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
        best = std::max(best, r[lag]);
    // A peak this weak beside the energy at lag 0 means that nothing repeats clearly.
    if (best < 0.3 * energy)
        return 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag) {
        // A period of 100 samples peaks about as high at 200; going up from the shortest lag meets
        // 100 first. The neighbours rule out a point on a slope.
        if (r[lag] >= 0.9 * best && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
            // Parabolic interpolation around the peak for a sub-sample period.
            const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
            const double denom = a - 2 * b + c;
            // The shift leans to the higher neighbour: 8, 10, 9 give -0.5 / -3, about 0.17, so lag
            // 100 at 48000 Hz means 479.2 Hz and not 480. Three equal values would divide by zero.
            const double shift = denom != 0.0 ? 0.5 * (a - c) / denom : 0.0;
            return sampleRate / (static_cast<double>(lag) + shift);
        }
    }
    return 0.0;
}
