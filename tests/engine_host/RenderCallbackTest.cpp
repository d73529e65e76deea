/*
 * Drives the engine's audio callback by hand, one block at a time, and compares samples, counters,
 * log lines and queue fill with worked-out values. The fixture creates an engine, gives it the
 * state that follows a start and marks it as running without a stream, so each test chooses block
 * size and status flags. Much of the behaviour depends on how many callbacks have passed, so loop
 * counts and the points where captured text is taken matter. The tests at the end call single
 * block steps directly on prepared buffers.
 */
#include "engine_host/engine_instance.h"
#include "engine_host/fragments.h"
#include "engine_host/render.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A created engine whose callback is driven by hand, as the stream would
// after a start, with chosen frame counts and status flags.
class RenderCallback : public ::testing::Test {
protected:
    // Puts a fresh engine in the running state. The buffer is filled with 0.5, so silence shows up
    // only if the callback writes it, and the captured text is dropped, so later comparisons begin
    // with the first callback's log.
    void open(int sampleRate, int bufferSize)
    {
        const corvanthe_engine_config config { sampleRate, bufferSize, -1, nullptr };
        e = corvanthe_engine_create(&config);
        ASSERT_NE(e, nullptr);
        resetRunState(e);
        e->running.store(true);
        out.assign(2 * static_cast<size_t>(bufferSize), 0.5f);
        cap.out.take();
        cap.err.take();
    }
    // Tests that loop over several engines also call this before the next open. Setting e to null
    // lets the call be repeated and keeps gtest's own call from destroying the same engine twice.
    void TearDown() override
    {
        if (e) {
            e->running.store(false);
            corvanthe_engine_destroy(e);
            e = nullptr;
        }
    }
    int callback(PaStreamCallbackFlags flags = 0)
    {
        return portaudio_callback(nullptr, out.data(), out.size() / 2, nullptr, flags, e);
    }
    bool silent() const
    {
        for (float v : out)
            if (v != 0.0f)
                return false;
        return true;
    }

    TestAudioDevice device;
    OutputCapture cap;
    corvanthe_engine* e = nullptr;
    std::vector<float> out;
};

TEST_F(RenderCallback, outputsSilenceUntilRunningOrWithoutInstance)
{
    open(48000, 256);
    e->running.store(false);
    EXPECT_EQ(callback(), paContinue);
    EXPECT_TRUE(silent());
    EXPECT_EQ(e->callback_count.load(), 0u);
    // The first call left zeros behind, so the buffer needs new content for the second silence
    // check to mean anything.
    out.assign(out.size(), 0.5f);
    EXPECT_EQ(portaudio_callback(nullptr, out.data(), out.size() / 2, nullptr, 0, nullptr), paContinue);
    EXPECT_TRUE(silent());
}

TEST_F(RenderCallback, runStateAfterStart)
{
    // The threshold is ten seconds' worth of callbacks, rounded down: 48000 * 10 / 256 = 1875,
    // 44100 * 10 / 64 = 6890.6 and 48000 * 10 / 4096 = 117.2. The fade lasts half a second, which
    // is rate / 2 frames.
    const struct {
        int rate, frames, threshold, fadeFrames;
    } cases[] = { { 48000, 256, 1875, 24000 }, { 44100, 64, 6890, 22050 }, { 48000, 4096, 117, 24000 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        TearDown();
        open(c.rate, c.frames);
        EXPECT_EQ(e->restart_threshold, c.threshold);
        EXPECT_EQ(e->fade_frames_left, c.fadeFrames);
        EXPECT_EQ(e->fade_gain, 0.0f);
    }
}

TEST_F(RenderCallback, underflowRunRaisesTheRestartFlagAtTheThreshold)
{
    open(48000, 256);
    for (int i = 1; i <= 1874; ++i) {
        out.assign(out.size(), 0.5f);
        ASSERT_EQ(callback(paOutputUnderflow), paContinue);
        ASSERT_TRUE(silent()) << i;
    }
    EXPECT_FALSE(corvanthe_engine_needs_restart(e));
    // Underflows 1 to 5 are logged singly, then each fiftieth: 42 lines, the last for number 1850.
    // Run length, total and callback number agree because no good callback has come between.
    std::string expected;
    for (int i = 1; i <= 5; ++i)
        expected += "[Corvanthe DEBUG] Underflow #" + std::to_string(i) + " (total: " + std::to_string(i) +
                    ") - callback #" + std::to_string(i) + "\n";
    for (int i = 50; i <= 1874; i += 50)
        expected += "[Corvanthe DEBUG] Underflow #" + std::to_string(i) + " (total: " + std::to_string(i) +
                    ") - callback #" + std::to_string(i) + "\n";
    EXPECT_EQ(cap.out.take(), expected);

    callback(paOutputUnderflow);
    EXPECT_TRUE(corvanthe_engine_needs_restart(e));
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] CRITICAL: 1875 underflows consécutifs - signaling restart\n");
    callback(paOutputUnderflow);
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] CRITICAL: 1876 underflows consécutifs - signaling restart\n");
    EXPECT_EQ(corvanthe_engine_get_underflow_count(e), 1876);
    EXPECT_FALSE(corvanthe_engine_is_audio_stable(e));

    // One good callback ends the run but leaves the flag for the host.
    callback();
    EXPECT_EQ(cap.out.take(),
              "[Corvanthe DEBUG] Underflow recovery after 1876 consecutive underflows (callback #1877)\n");
    EXPECT_EQ(e->consecutive_underflows.load(), 0);
    EXPECT_TRUE(corvanthe_engine_needs_restart(e));
    corvanthe_engine_clear_restart_flag(e);
    EXPECT_FALSE(corvanthe_engine_needs_restart(e));
    EXPECT_EQ(corvanthe_engine_get_underflow_count(e), 1876);
}

TEST_F(RenderCallback, stableAfterHundredGoodCallbacksInARow)
{
    open(48000, 256);
    for (int i = 1; i <= 99; ++i)
        callback();
    EXPECT_FALSE(corvanthe_engine_is_audio_stable(e));
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] Status #1 - stable=0, underflows=0, queue=0\n");
    callback();
    EXPECT_TRUE(corvanthe_engine_is_audio_stable(e));
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] Audio STABLE after 100 callbacks (total underflows: 0)\n");

    // An underflow starts the count again.
    callback(paOutputUnderflow);
    EXPECT_FALSE(corvanthe_engine_is_audio_stable(e));
    for (int i = 1; i <= 99; ++i)
        callback();
    EXPECT_FALSE(corvanthe_engine_is_audio_stable(e));
    callback();
    EXPECT_TRUE(corvanthe_engine_is_audio_stable(e));
    // Callback 101 underflows, so the hundred good ones in a row are 102 to 201, which is why the
    // message names 201.
    EXPECT_EQ(cap.out.take(),
              "[Corvanthe DEBUG] Underflow #1 (total: 1) - callback #101\n"
              "[Corvanthe DEBUG] Underflow recovery after 1 consecutive underflows (callback #102)\n"
              "[Corvanthe DEBUG] Audio STABLE after 201 callbacks (total underflows: 1)\n");
    // Callbacks 202 to 1001 log just the status line of the last one; the stable message is not
    // repeated while the good run lasts.
    for (int i = 202; i <= 1001; ++i)
        callback();
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] Status #1001 - stable=1, underflows=1, queue=0\n");
}

TEST_F(RenderCallback, drainsAtMost32EventsPerCallback)
{
    open(48000, 256);
    for (int i = 0; i < 100; ++i)
        corvanthe_engine_note_on(e, 0, 60, 100);
    // 100 events less 32 per callback leave 68, 36 and 4, and the fourth callback takes those last
    // 4.
    const size_t expectedFill[] = { 68, 36, 4, 0 };
    for (size_t left : expectedFill) {
        callback();
        EXPECT_EQ(ringFill(e), left);
    }
}

TEST_F(RenderCallback, underflowingCallbackStillTakesEvents)
{
    open(48000, 256);
    for (int i = 0; i < 40; ++i)
        corvanthe_engine_note_off(e, 0, 60);
    // 40 - 32 = 8: the queue is drained at the usual rate though the block is silent. Otherwise
    // events would pile up during a long run of underflows.
    callback(paOutputUnderflow);
    EXPECT_EQ(ringFill(e), 8u);
    EXPECT_TRUE(silent());
}

TEST_F(RenderCallback, warnsWhenTheQueueStaysHigh)
{
    open(48000, 64);
    for (int i = 1; i <= 99; ++i)
        callback();
    cap.out.take();
    for (int i = 0; i < 300; ++i)
        corvanthe_engine_control_change(e, 0, 1, 0);
    // The 100th callback takes 32 events first and then finds 268 left, above the limit of 256, so
    // the warning gives the number after draining.
    callback();
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] Audio STABLE after 100 callbacks (total underflows: 0)\n"
                              "[Corvanthe] WARNING: MIDI queue high (268 events)\n");
    for (int i = 101; i <= 199; ++i)
        callback();
    EXPECT_EQ(cap.out.take(), "");  // 268 - 99 × 32 < 256: drained long before callback 200
}

TEST_F(RenderCallback, fadeGainReachesOneDuringThe94thCallback)
{
    open(48000, 256);
    for (int i = 1; i <= 93; ++i)
        callback();
    EXPECT_LT(e->fade_gain, 1.0f);
    // 24000 - 23808 = 192 frames remain, fewer than the 256 of the next block, so the fade ends
    // within that block.
    EXPECT_EQ(e->fade_frames_left, 24000 - 93 * 256);
    callback();
    EXPECT_EQ(e->fade_gain, 1.0f);
    // Counting stops with the frame that brings the gain to one and not at the block's end, which
    // would give 24000 - 24064 = -64.
    EXPECT_EQ(e->fade_frames_left, -2);  // 24002 frames faded
}

TEST_F(RenderCallback, levelsAreMeasuredEveryTenthCallback)
{
    open(48000, 256);
    e->level_left.store(0.7f);
    e->level_right.store(0.7f);
    for (int i = 1; i <= 9; ++i)
        callback();
    EXPECT_EQ(corvanthe_engine_get_audio_level_left(e), 0.7f);
    callback();
    // No key is held: what is left is far below one step of 24-bit audio.
    EXPECT_LT(corvanthe_engine_get_audio_level_left(e), 1e-9f);
    EXPECT_LT(corvanthe_engine_get_audio_level_right(e), 1e-9f);
}

// The callback cuts each block into chunks of at most 128 frames and takes
// them from the tone generator's fragments: the fragment rest it keeps shows
// where the next block will begin.
TEST_F(RenderCallback, blocksTakeTheToneGeneratorsFragmentsWithoutGap)
{
    // 300 frames are cut into 128, 128 and 44, so the third fragment leaves 128 - 44 = 84. The
    // next block uses those first and ends with 40: 600 frames taken and 40 left make 640, five
    // whole fragments.
    const struct {
        int bufferSize;
        int leftAfter[4];  // fragment_left after callbacks 1..4
    } cases[] = { { 64, { 64, 0, 64, 0 } }, { 300, { 84, 40, 124, 80 } }, { 4096, { 0, 0, 0, 0 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        TearDown();
        open(48000, c.bufferSize);
        EXPECT_EQ(e->fragment_left, 0);
        for (int cb = 0; cb < 4; ++cb) {
            callback();
            EXPECT_EQ(e->fragment_left, c.leftAfter[cb]) << cb;
            // Every frame taken so far came out of whole fragments.
            EXPECT_EQ((c.bufferSize * (cb + 1) + e->fragment_left) % 128, 0);
        }
    }
}

/* ---- block steps on prepared blocks ------------------------------------- */

TEST(FadeIn, rampsFromSilenceToFullGainOverHalfASecond)
{
    corvanthe_engine e {};
    e.config.sample_rate = 48000;
    e.config.buffer_size = 256;
    resetRunState(&e);
    std::vector<float> ramp;
    // 96 * 256 = 24576 frames run past the end of the fade. The input is all ones, so each output
    // sample is the gain itself.
    for (int block = 0; block < 96; ++block) {
        std::vector<float> out(512, 1.0f);
        applyFadeIn(&e, out.data(), 256);
        for (int f = 0; f < 256; ++f) {
            ASSERT_EQ(out[2 * f], out[2 * f + 1]);
            ramp.push_back(out[2 * f]);
        }
    }
    EXPECT_EQ(ramp[0], 0.0f);
    EXPECT_FLOAT_EQ(ramp[1], 1.0f / 24000);
    EXPECT_NEAR(ramp[12000], 0.5f, 1e-4);
    for (size_t i = 1; i < ramp.size(); ++i)
        ASSERT_GE(ramp[i], ramp[i - 1]) << i;
    // The gain reaches one after 24002 steps, in line with the -2 frames left in the callback
    // test, and must then be exactly one.
    EXPECT_LT(ramp[24001], 1.0f);
    for (size_t i = 24002; i < ramp.size(); ++i)
        ASSERT_EQ(ramp[i], 1.0f) << i;
}

TEST(LimitOutput, keepsEverySampleWithinFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> block = { 1.5f, -3.0f, nan, inf, -inf, 0.25f, -1.0f, 1.0f };
    const std::vector<float> expected = { 1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.25f, -1.0f, 1.0f };
    limitOutput(block.data(), 4);
    EXPECT_EQ(block, expected);
}

TEST(Levels, rootMeanSquareOfEachChannel)
{
    corvanthe_engine e {};
    std::vector<float> block;
    for (int f = 0; f < 64; ++f) {
        block.push_back(0.5f);
        // The right channel swings evenly around zero, so a plain mean would give 0; the root of
        // the mean square gives 0.25.
        block.push_back(f % 2 ? 0.25f : -0.25f);
    }
    measureLevels(&e, block.data(), 64);
    EXPECT_FLOAT_EQ(e.level_left.load(), 0.5f);
    EXPECT_FLOAT_EQ(e.level_right.load(), 0.25f);
}

// The callback's chunk lengths at three buffer sizes, taken from 128-sample
// fragments of a counting source: the samples arrive as 0, 1, 2 ... with no
// gap and no repeat, and a fragment is rendered only when the last one is used up.
TEST(Fragments, chunksTakeTheFragmentsWithoutGapOrRepeat)
{
    const struct {
        int bufferSize;
        int callbacks;
        int leftAfterFirst;
    } cases[] = { { 64, 6, 64 }, { 300, 5, 84 }, { 4096, 2, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bufferSize);
        float fragment[128];
        int left = 0;
        int rendered = 0;
        // Numbers the samples across fragments, so the third fragment begins with 256 and a lost
        // or repeated sample shows as a wrong value. The largest, 8191, is exact in a float.
        auto render = [&](float* f) {
            for (int i = 0; i < 128; ++i)
                f[i] = static_cast<float>(rendered * 128 + i);
            ++rendered;
        };
        std::vector<float> taken;
        for (int cb = 0; cb < c.callbacks; ++cb) {
            for (int frame = 0; frame < c.bufferSize; frame += 128) {
                const int n = std::min(128, c.bufferSize - frame);
                float chunk[128];
                takeFromFragments(fragment, 128, &left, chunk, n, render);
                taken.insert(taken.end(), chunk, chunk + n);
            }
            if (cb == 0) {
                EXPECT_EQ(left, c.leftAfterFirst);
            }
        }
        ASSERT_EQ(taken.size(), static_cast<size_t>(c.bufferSize * c.callbacks));
        for (size_t i = 0; i < taken.size(); ++i)
            ASSERT_EQ(taken[i], static_cast<float>(i)) << i;
        // Rounded up: 5 * 300 = 1500 samples need 12 fragments, with 36 samples left over.
        EXPECT_EQ(rendered, (c.bufferSize * c.callbacks + 127) / 128);
    }
}

}
