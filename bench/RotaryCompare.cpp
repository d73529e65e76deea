// The rotary speaker alone, this tree's render against an earlier commit's,
// in one process: the two take turns on copies of one module, fed the
// 16-key chain's signal at the fast rotor speed, so that the machine's
// noise falls on both alike. Every turn also compares their samples.
// Built by scripts/bench-rotary, which compiles the earlier render with its
// entry points renamed (baselineWhirlProc...).
#include "Workloads.h"

#include "engine/vectorLanes.h"
#include "engine/whirl.h"

#include <fcntl.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

void baselineWhirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n);

namespace {

constexpr int callsPerTurn = 500;

using Render = void (*)(whirl_module*, const float*, float*, float*, size_t);

// One render's calls over the turn's stretch of input; seconds taken.
double turn(Render render, whirl_module* w, const std::vector<float>& input, int firstBlock, std::vector<float>& out)
{
    const int blocks = static_cast<int>(input.size()) / bench::callbackFrames;
    const auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < callsPerTurn; ++k) {
        const float* in = input.data() + ((firstBlock + k) % blocks) * bench::callbackFrames;
        float* block = out.data() + static_cast<size_t>(k) * 2 * bench::callbackFrames;
        render(w, in, block, block + bench::callbackFrames, bench::callbackFrames);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine writes its log lines to standard output and PortAudio's
// probing to standard error: both go to /dev/null while it lives.
struct QuietOutput {
    QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, 1);
            dup2(devNull, 2);
            close(devNull);
        }
    }
    ~QuietOutput()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (const auto& [saved, fd] : { std::pair { savedOut, 1 }, std::pair { savedErr, 2 } })
            if (saved >= 0) {
                dup2(saved, fd);
                close(saved);
            }
    }
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

    const int savedOut = dup(1);
    const int savedErr = dup(2);
};

whirl_module* copyOf(const whirl_module* w)
{
    whirl_module* c = allocWhirl();
    if (c) {
        std::memcpy(c, w, sizeof *c);
        c->controls = nullptr;  // the engine's, gone before the copies render
    }
    return c;
}

double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 150;
    std::vector<float> input;
    whirl_module* current = nullptr;
    whirl_module* baseline = nullptr;
    {
        const QuietOutput quiet;
        if (corvanthe_engine* e = bench::createEngine()) {
            bench::prepare(e, bench::sixteenKeys());
            input = bench::rotaryInput(e);
            current = copyOf(e->modules.whirl);
            baseline = copyOf(e->modules.whirl);
            bench::destroyEngine(e);
        }
    }
    if (!current || !baseline) {
        std::fprintf(stderr, "rotary_compare: no engine to take the rotary speaker from\n");
        return 1;
    }

    _mm_setcsr(_mm_getcsr() | 0x8040);  // flush-to-zero and denormals-are-zero, as the callback
    std::vector<float> currentOut(static_cast<size_t>(callsPerTurn) * 2 * bench::callbackFrames);
    std::vector<float> baselineOut(currentOut.size());
    std::vector<double> ratios, currentNs, baselineNs;
    int differing = 0;
    for (int t = 0; t < turns; ++t) {
        const int first = t * callsPerTurn;
        // Which goes first alternates, so that neither always runs on a warmed core.
        double tc, tb;
        if (t % 2 == 0) {
            tc = turn(whirlProc, current, input, first, currentOut);
            tb = turn(baselineWhirlProc, baseline, input, first, baselineOut);
        } else {
            tb = turn(baselineWhirlProc, baseline, input, first, baselineOut);
            tc = turn(whirlProc, current, input, first, currentOut);
        }
        ratios.push_back(tb / tc);
        currentNs.push_back(tc * 1e9 / callsPerTurn);
        baselineNs.push_back(tb * 1e9 / callsPerTurn);
        if (std::memcmp(currentOut.data(), baselineOut.data(), currentOut.size() * sizeof(float)) != 0)
            ++differing;
    }
    std::printf("lanes: %s\n", !wideLanes ? "four" : tableWindows ? "eight, table windows" : "eight");
    std::printf("%d turns of %d calls of %d frames\n", turns, callsPerTurn, bench::callbackFrames);
    std::printf("baseline %.0f ns a call, this tree %.0f ns (medians)\n", quantile(baselineNs, 0.5),
                quantile(currentNs, 0.5));
    std::printf("speed-up %.3fx (quartiles %.3f to %.3f)\n", quantile(ratios, 0.5), quantile(ratios, 0.25),
                quantile(ratios, 0.75));
    const std::string samples = differing == 0 ? "the same on every turn" : std::to_string(differing) + " turns differ";
    std::printf("samples: %s\n", samples.c_str());
    freeWhirl(current);
    freeWhirl(baseline);
    return differing == 0 ? 0 : 2;
}
