// Reads what the organ played into a raw test output (interleaved stereo
// 32-bit integers) and checks that each expected pitch sounds in it for at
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
    std::vector<float> left(frames);
    for (size_t f = 0; f < frames; ++f) {
        int32_t sample;
        std::memcpy(&sample, bytes.data() + f * 8, 4);
        left[f] = static_cast<float>(sample / 2147483648.0);
    }

    const size_t window = static_cast<size_t>(rate / 10);
    std::vector<double> heard;
    for (size_t start = 0; start + window <= frames; start += window) {
        const std::vector<float> part(left.begin() + static_cast<long>(start), left.begin() + static_cast<long>(start + window));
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
