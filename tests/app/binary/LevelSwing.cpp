// Reads what the organ played into a raw test output (interleaved stereo
// 32-bit integers), finds the longest stretch that sounds, and checks that
// its level stays within a few decibels: a held note through a stopped rotor
// is steady, one through a turning rotor swings. Prints what it measured.
#include "TestAudioDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <raw file> <rate> <largest swing dB> [<shortest stretch s>]\n", argv[0]);
        return 2;
    }
    const int rate = std::atoi(argv[2]);
    const double allowedDb = std::atof(argv[3]);
    const double shortestS = argc > 4 ? std::atof(argv[4]) : 1.5;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 8;
    const size_t window = static_cast<size_t>(rate / 20);

    // Levels of 50 ms windows, of each channel and of the louder one.
    std::vector<double> channelDb[2], levelsDb;
    for (size_t start = 0; start + window <= frames; start += window) {
        for (int c = 0; c < 2; ++c) {
            std::vector<float> part(window);
            for (size_t f = 0; f < window; ++f) {
                int32_t sample;
                std::memcpy(&sample, bytes.data() + (start + f) * 8 + static_cast<size_t>(c) * 4, 4);
                part[f] = static_cast<float>(sample / 2147483648.0);
            }
            const double r = rms(part);
            channelDb[c].push_back(r > 0.0 ? 20.0 * std::log10(r) : -200.0);
        }
        levelsDb.push_back(std::max(channelDb[0].back(), channelDb[1].back()));
    }
    // The longest run of windows above the silence floor (reverb tails below it).
    size_t bestStart = 0, bestLength = 0;
    for (size_t i = 0; i < levelsDb.size();) {
        size_t j = i;
        while (j < levelsDb.size() && levelsDb[j] > -50.0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j + 1;
    }
    // Its attack and release left out.
    const size_t trim = 4;
    if (bestLength < 2 * trim + static_cast<size_t>(shortestS * 20.0)) {
        std::printf("longest sounding stretch %.2f s, shorter than %.2f s\n", bestLength / 20.0, shortestS);
        return 1;
    }
    // The swing of the channel that hears the note best.
    double swing = 1e9, low = 0.0, high = 0.0;
    for (const auto& levels : channelDb) {
        double lo = 1e9, hi = -1e9, sum = 0.0;
        for (size_t i = bestStart + trim; i < bestStart + bestLength - trim; ++i) {
            lo = std::min(lo, levels[i]);
            hi = std::max(hi, levels[i]);
            sum += levels[i];
        }
        if (swing == 1e9 || sum / static_cast<double>(bestLength - 2 * trim) > (low + high) / 2.0) {
            swing = hi - lo;
            low = lo;
            high = hi;
        }
    }
    std::printf("held %.2f s from %.2f s: level %.1f .. %.1f dB, swing %.1f dB\n", bestLength / 20.0, bestStart / 20.0,
                low, high, swing);
    return swing <= allowedDb ? 0 : 1;
}
