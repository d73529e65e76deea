// Reads what the organ played into a raw test output (interleaved stereo
// 32-bit integers, the louder channel of each tenth of a second) and checks that each expected pitch sounds in it for at
// least a tenth of a second. Prints the pitches it heard.
#include "TestAudioDevice.h"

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
        std::fprintf(stderr, "usage: %s <raw file> <rate> <pitch Hz>...\n", argv[0]);
        return 2;
    }
    const int rate = std::atoi(argv[2]);
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t frames = bytes.size() / 8;
    std::vector<float> channels[2] = { std::vector<float>(frames), std::vector<float>(frames) };
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            int32_t sample;
            std::memcpy(&sample, bytes.data() + f * 8 + static_cast<size_t>(c) * 4, 4);
            channels[c][f] = static_cast<float>(sample / 2147483648.0);
        }

    // Each window from the louder channel: with the rotor stopped, a note can
    // reach one microphone far more than the other.
    const size_t window = static_cast<size_t>(rate / 10);
    std::vector<double> heard;
    for (size_t start = 0; start + window <= frames; start += window) {
        const auto slice = [&](int c) {
            return std::vector<float>(channels[c].begin() + static_cast<long>(start),
                                      channels[c].begin() + static_cast<long>(start + window));
        };
        const auto left = slice(0), right = slice(1);
        const auto& part = rms(left) >= rms(right) ? left : right;
        if (rms(part) < 0.005)
            continue;
        const double hz = fundamentalHz(part, rate, 100.0, 1500.0);
        if (hz > 0.0)
            heard.push_back(hz);
    }
    std::printf("%zu frames, %zu windows with a pitch\n", frames, heard.size());
    int missing = 0;
    for (int i = 3; i < argc; ++i) {
        const double expected = std::atof(argv[i]);
        int windows = 0;
        for (double hz : heard)
            windows += std::abs(hz - expected) < expected * 0.02 ? 1 : 0;
        std::printf("%.2f Hz: %d windows\n", expected, windows);
        missing += windows == 0 ? 1 : 0;
    }
    return missing == 0 ? 0 : 1;
}
