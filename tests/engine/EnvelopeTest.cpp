/*
 * Checks the attack and release envelopes that initEnvelopes writes into a tone generator, one
 * pair per index. For the random models, ScriptedDraws replaces the random source with a list of
 * draws, so the place of each burst or step can be worked out by hand. The list and its counter
 * are shared by the whole file. The last test starts this same program twice as a child process: a
 * static object there sees an environment variable, builds and dumps its envelopes and exits
 * before any test runs, and the parent compares the two dumps.
 */
#include "ToneGeneratorFixture.h"

#include "TempFiles.h"
#include "engine/randomDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this variable; runChildBuild copies the environment
// from it.
extern char** environ;

namespace {

// A scripted random source: the given draws in order, then repeats the last.
std::vector<int> script;
// Keeps counting after the script has run out, so a test can check how many draws were made in
// all.
size_t drawn = 0;
int scripted()
{
    // The script must hold at least one draw: with none, size() - 1 wraps round and the index is
    // invalid. The script { 5, 7 } gives 5, 7, 7, 7 and so on.
    const int v = script[std::min(drawn, script.size() - 1)];
    ++drawn;
    return v;
}

// Must stay alive while initEnvelopes runs. Its destructor takes the script away again, so only
// one may exist at a time.
struct ScriptedDraws {
    explicit ScriptedDraws(std::vector<int> draws)
    {
        script = std::move(draws);
        drawn = 0;
        setRandomSource(scripted);
    }
    ~ScriptedDraws() { setRandomSource(nullptr); }
};

// Allocates without a build, so the envelopes hold nothing useful until the test calls
// initEnvelopes. The caller frees the record.
tonegen_module* freshRecord(int attackModel, int releaseModel, float gain = 1.0f)
{
    tonegen_module* t = allocTonegen();
    t->attackModel = attackModel;
    t->releaseModel = releaseModel;
    t->keyclickGain = gain;
    t->clickMinLength = 17;
    t->clickMaxLength = 88;
    return t;
}

bool isMonotonic(const float* env)
{
    for (int j = 1; j < fragmentFrames; ++j)
        if (env[j] < env[j - 1])
            return false;
    return true;
}

} // namespace

TEST(Envelopes, CosineAttackAndReleaseRiseFromZeroToTheGain)
{
    BuiltToneGenerator b;
    for (int e = 0; e < numEnvelopes; ++e) {
        SCOPED_TRACE(e);
        for (const float* env : { b.tg->attackEnvelopes[e], b.tg->releaseEnvelopes[e] }) {
            EXPECT_NEAR(env[0], 0.0f, 1e-7);
            EXPECT_FLOAT_EQ(env[127], 0.2f);
            // Entry 64 lies half a step past the middle of 0 to 127, where a raised cosine is
            // slightly above half the gain, about 0.1012.
            EXPECT_NEAR(env[64], 0.1f, 0.003f);
            EXPECT_TRUE(isMonotonic(env));
        }
    }
}

TEST(Envelopes, KeyclickGainIsLimitedAndScalesEveryValue)
{
    BuiltToneGenerator b;
    const struct {
        // NaN must end as 0: stored as it is, it would spread to each envelope value it scales.
        float gain, stored;
    } cases[] = { { 1.7f, 1.0f }, { -0.2f, 0.0f }, { 0.5f, 0.5f }, { std::nanf(""), 0.0f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // The setter rebuilds the envelopes by itself, so they can be checked without calling
        // initEnvelopes.
        setKeyclickGain(b.tg, c.gain);
        EXPECT_EQ(b.tg->keyclickGain, c.stored);
        for (int e = 0; e < numEnvelopes; ++e) {
            EXPECT_FLOAT_EQ(b.tg->attackEnvelopes[e][127], c.stored);
            for (int j = 0; j < fragmentFrames; ++j) {
                ASSERT_GE(b.tg->attackEnvelopes[e][j], 0.0f);
                ASSERT_LE(b.tg->attackEnvelopes[e][j], c.stored);
                ASSERT_LE(b.tg->releaseEnvelopes[e][j], c.stored);
            }
        }
    }
}

TEST(Envelopes, LinearModelDrawsNothing)
{
    tonegen_module* t = freshRecord(2, 2, 0.5f);
    ScriptedDraws draws({ 0 });
    initEnvelopes(t);
    EXPECT_EQ(drawn, 0u);
    for (int j = 0; j < fragmentFrames; ++j) {
        // The ramp divides by 128, so the last entry is 127 / 128 of the gain and never quite
        // reaches it.
        ASSERT_FLOAT_EQ(t->attackEnvelopes[8][j], j / 128.0f * 0.5f);
        ASSERT_FLOAT_EQ(t->releaseEnvelopes[0][j], j / 128.0f * 0.5f);
    }
    freeToneGenerator(t);
}

TEST(Envelopes, ClickAttackBurstFromItsDraws)
{
    // The first draw is added to the minimum length: 17 + 10 = 27. The second is taken modulo 128
    // minus the length: 2 * 111 + 7 = 229 leaves 7 for a length of 17. Equal lengths leave no span
    // to divide by, so the first draw must have no effect there.
    struct Case {
        const char* name;
        int minLength, maxLength;
        int lengthDraw, startDraw;
        int burstStart, burstLength;
    } cases[] = {
        { "length from the modulus", 17, 88, 10, 5, 5, 27 },
        { "equal lengths give the minimum", 30, 30, 12345, 3, 3, 30 },
        { "start wraps by 128 - length", 17, 88, 0, 2 * 111 + 7, 7, 17 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tonegen_module* t = freshRecord(0, 1);
        t->clickMinLength = c.minLength;
        t->clickMaxLength = c.maxLength;
        t->attackClickLevel = 0.5f;
        // Every burst sample draws the maximum: 1 - 2 x 0.5 x 1 = 0, full loss of contact.
        std::vector<int> draws = { c.lengthDraw, c.startDraw };
        // Each burst sample takes one draw of its own, after the two for length and start.
        draws.insert(draws.end(), c.burstLength, randomDrawMax);
        draws.push_back(0);  // the next envelope's draws
        ScriptedDraws d(draws);
        initEnvelopes(t);
        const float* a = t->attackEnvelopes[0];
        // Before smoothing: 0 up to the burst's end, then 1; smoothing halves
        // the distance to 1 each sample.
        const int end = c.burstStart + c.burstLength;
        for (int j = 0; j < end; ++j)
            ASSERT_EQ(a[j], 0.0f) << j;
        float expected = 0.0f;
        for (int j = end; j < fragmentFrames; ++j) {
            // Gives 0.5, 0.75, 0.875 and so on from the first sample after the burst.
            expected = (expected + 1.0f) / 2.0f;
            ASSERT_FLOAT_EQ(a[j], expected) << j;
        }
        freeToneGenerator(t);
    }
}

TEST(Envelopes, ShelfStepFromItsDraw)
{
    // The step is the draw modulo 71: 71 gives 0, 70 stays 70, and 111 gives 40.
    struct Case {
        const char* name;
        int draw;
        int step;
    } cases[] = { { "no delay", 71, 0 }, { "delay 1", 1, 1 }, { "delay 70", 70, 70 }, { "wraps", 71 + 40, 40 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tonegen_module* t = freshRecord(3, 3);
        ScriptedDraws d({ c.draw });
        initEnvelopes(t);
        EXPECT_EQ(drawn, 2u * numEnvelopes);  // one per attack, one per release
        for (const float* env : { t->attackEnvelopes[4], t->releaseEnvelopes[4] }) {
            for (int j = 0; j < c.step; ++j)
                ASSERT_EQ(env[j], 0.0f);
            // From the step on, the shelf takes two samples, at one third and two thirds, before
            // it reaches the full gain.
            EXPECT_FLOAT_EQ(env[c.step], 1.0f / 3.0f);
            EXPECT_FLOAT_EQ(env[c.step + 1], 2.0f / 3.0f);
            for (int j = c.step + 2; j < fragmentFrames; ++j)
                ASSERT_EQ(env[j], 1.0f);
        }
        freeToneGenerator(t);
    }
}

TEST(Envelopes, AttackDrawsBeforeReleaseInEveryPair)
{
    tonegen_module* t = freshRecord(3, 3);
    std::vector<int> draws;
    // Attack and release draws are 19 apart, so an envelope that took the wrong draw would have
    // its step in the wrong place. In pair e the attack is still 0 at index e and rises at e + 1.
    for (int e = 0; e < numEnvelopes; ++e) {
        draws.push_back(e + 1);   // attack step
        draws.push_back(e + 20);  // release step
    }
    ScriptedDraws d(draws);
    initEnvelopes(t);
    for (int e = 0; e < numEnvelopes; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(t->attackEnvelopes[e][e], 0.0f);
        EXPECT_FLOAT_EQ(t->attackEnvelopes[e][e + 1], 1.0f / 3.0f);
        EXPECT_EQ(t->releaseEnvelopes[e][e + 19], 0.0f);
        EXPECT_FLOAT_EQ(t->releaseEnvelopes[e][e + 20], 1.0f / 3.0f);
    }
    freeToneGenerator(t);
}

TEST(Envelopes, ClickReleaseBurstFromItsDraws)
{
    tonegen_module* t = freshRecord(1, 0);
    t->releaseClickLevel = 0.5f;
    // Burst 8 + 31 samples at the latest start, 119 - 31 = 88.
    std::vector<int> draws = { 31, 88 };
    draws.insert(draws.end(), 39, randomDrawMax);
    ScriptedDraws d(draws);
    initEnvelopes(t);
    const float* r = t->releaseEnvelopes[0];
    for (int j = 0; j < 127; ++j)
        ASSERT_EQ(r[j], 0.0f) << j;
    // The burst fills samples 88 to 126, so only the last sample lies beyond it and is smoothed to
    // (0 + 1) / 2.
    EXPECT_FLOAT_EQ(r[127], 0.5f);
    freeToneGenerator(t);
}

TEST(Envelopes, RebuildBeforeTheBuildUsesDerivedBurstLengths)
{
    // Set by hand because no build runs here, and the burst lengths are derived from the sample
    // rate.
    SampleRateD = 48000.0;
    tonegen_module* t = allocTonegen();  // burst lengths still unknown (-1)
    t->attackModel = 0;
    t->releaseModel = 3;
    t->keyclickGain = 1.0f;
    t->attackClickLevel = 0.5f;
    // Largest draws everywhere: the worst case for every index computed from them.
    {
        ScriptedDraws d({ 2147483646 });
        initEnvelopes(t);
    }
    for (int e = 0; e < numEnvelopes; ++e)
        for (int j = 0; j < fragmentFrames; ++j) {
            ASSERT_GE(t->attackEnvelopes[e][j], 0.0f);
            ASSERT_LE(t->attackEnvelopes[e][j], 1.0f);
        }
    // The burst has the minimum length the build would derive at 48 kHz: 17.
    {
        // Zero draws select the shortest burst at sample 0, so it covers 0 to 16, and sample 17 is
        // the first to rise.
        std::vector<int> draws = { 0, 0 };
        draws.insert(draws.end(), 17, randomDrawMax);
        draws.push_back(0);
        ScriptedDraws d(draws);
        initEnvelopes(t);
    }
    EXPECT_EQ(t->attackEnvelopes[0][16], 0.0f);
    EXPECT_FLOAT_EQ(t->attackEnvelopes[0][17], 0.5f);
    EXPECT_EQ(t->clickMinLength, -1);  // only the build stores them
    freeToneGenerator(t);
}

TEST(Envelopes, SettersStoreOrIgnore)
{
    tonegen_module* t = allocTonegen();
    setEnvAttackModel(t, 3);
    // Models run from 0 to 3; 4 here and -1 below must leave the stored choice as it was.
    setEnvAttackModel(t, 4);
    setEnvReleaseModel(t, 0);
    setEnvReleaseModel(t, -1);
    EXPECT_EQ(t->attackModel, 3);
    EXPECT_EQ(t->releaseModel, 0);
    // Lengths are given as a fraction of the 128 samples: 0.125 gives 16, and 0.7 gives 89.6, cut
    // to 89. The 1.5 is more than a whole envelope and is ignored.
    setEnvAtkClkMinLength(t, 0.125);
    setEnvAtkClkMaxLength(t, 0.7);
    setEnvAtkClkMaxLength(t, 1.5);
    EXPECT_EQ(t->clickMinLength, 16);
    EXPECT_EQ(t->clickMaxLength, 89);
    freeToneGenerator(t);
}

namespace {

// When started by EnvelopesAcrossProcesses, the process does one whole build
// with the click models before any test runs, writes its envelopes to the
// file named in the environment, and ends.
struct ChildBuild {
    ChildBuild()
    {
        // In an ordinary run the variable is absent, and the constructor returns without doing
        // anything.
        const char* path = getenv("CORVANTHE_ENVELOPE_DUMP");
        if (!path)
            return;
        // Stays 1 when the file cannot be opened, so the parent learns of it from the exit status.
        int status = 1;
        {
            // Built in an inner block because exit does not destroy local objects; this way the
            // generator is torn down first.
            BuiltToneGenerator b([](BuiltToneGenerator& t) {
                t.set("osc.attack.model", "click");
                t.set("osc.release.model", "click");
            });
            if (FILE* f = fopen(path, "wb")) {
                fwrite(b.tg->attackEnvelopes, sizeof b.tg->attackEnvelopes, 1, f);
                fwrite(b.tg->releaseEnvelopes, sizeof b.tg->releaseEnvelopes, 1, f);
                initEnvelopes(b.tg);  // a second rebuild draws new bursts
                fwrite(b.tg->attackEnvelopes, sizeof b.tg->attackEnvelopes, 1, f);
                // Buffered data may be written only at this point, so a failed close counts as a
                // failed dump.
                status = fclose(f) == 0 ? 0 : 1;
            }
        }
        // Ends the child before main, so it never reaches the test that would start further
        // children.
        exit(status);
    }
};
const ChildBuild childBuild;

} // namespace

namespace {

// Gives back the bytes of the dump, or an empty string when the child could not be started, was
// killed or returned an error.
std::string runChildBuild(const std::string& path)
{
    // Goes into the child's environment only; set in this process, it would remain for later code.
    // The string must live until posix_spawn returns, because envp points into it.
    std::string env = "CORVANTHE_ENVELOPE_DUMP=" + path;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    envp.push_back(env.data());
    envp.push_back(nullptr);
    // A writable array, since argv takes non-const pointers. The path leads to the running program
    // itself, wherever it is installed.
    char self[] = "/proc/self/exe";
    char* argv[] = { self, nullptr };
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp.data()) != 0)
        return {};
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

} // namespace

TEST(EnvelopesAcrossProcesses, FirstBuildOfEveryRunIsIdentical)
{
    TempDir dir;
    const std::string first = runChildBuild(dir.file("a.bin"));
    const std::string second = runChildBuild(dir.file("b.bin"));
    // One attack set plus one release set. The dump adds the rebuilt attack set, so it is one and
    // a half times this size.
    const size_t pair = 2 * numEnvelopes * fragmentFrames * sizeof(float);
    // Must come before the comparison: two failed children would both give an empty string and
    // count as equal.
    ASSERT_EQ(first.size(), pair + pair / 2);
    EXPECT_EQ(first, second);
    // The click bursts are really random: the rebuild differs from the build.
    EXPECT_NE(first.substr(0, pair / 2), first.substr(pair));
}
