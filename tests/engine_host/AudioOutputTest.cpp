// The real PortAudio stream on the default ALSA device, which the test
// device turns into a WAV file; the file is read back after the stream stops.
#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class AudioOutput : public ::testing::Test {
protected:
    void create(int sampleRate, int bufferSize, int device = -1)
    {
        const corvanthe_engine_config config { sampleRate, bufferSize, device, nullptr };
        e = corvanthe_engine_create(&config);
        ASSERT_NE(e, nullptr);
        cap.out.take();
        cap.err.take();
    }
    void TearDown() override { corvanthe_engine_destroy(e); }
    // The null device takes blocks as fast as they come: waiting for a number
    // of callbacks takes no clock.
    void waitForCallbacks(uint64_t n)
    {
        while (e->callback_count.load() < n)
            std::this_thread::yield();
    }
    // Standard output without the lines the audio thread writes, which may
    // fall between the lines of a start.
    std::string messageThreadLines()
    {
        const std::string all = cap.out.take();
        std::string kept;
        size_t begin = 0;
        while (begin < all.size()) {
            size_t end = all.find('\n', begin);
            end = end == std::string::npos ? all.size() : end + 1;
            const std::string line = all.substr(begin, end - begin);
            if (line.rfind("[Corvanthe DEBUG] Status #", 0) != 0 && line.rfind("[Corvanthe DEBUG] Audio STABLE", 0) != 0)
                kept += line;
            begin = end;
        }
        return kept;
    }
    static bool hasLine(const std::string& text, const std::string& line)
    {
        return text.find(line + "\n") != std::string::npos;
    }

    TestAudioDevice device;
    OutputCapture cap;
    corvanthe_engine* e = nullptr;
};

TEST_F(AudioOutput, startRendersIntoTheDefaultDeviceUntilStopped)
{
    create(48000, 256);
    ASSERT_TRUE(corvanthe_engine_start(e));
    EXPECT_TRUE(corvanthe_engine_is_running(e));
    waitForCallbacks(200);
    const std::string started = messageThreadLines();
    EXPECT_EQ(started.rfind("[Corvanthe Audio Engine] INFO: Starting audio engine...\n"
                            "[Corvanthe DEBUG] corvanthe_engine_start() called\n"
                            "[Corvanthe DEBUG] Config: SR=48000, BufferSize=256, DeviceId=-1\n"
                            "[Corvanthe] Latence configurée: 16.0 ms (buffer=256, SR=48000)\n"
                            "[Corvanthe DEBUG] Stream opened successfully\n"
                            "[Corvanthe DEBUG] Actual latency: input=0.0ms, output=",
                            0),
              0u)
        << started;
    EXPECT_TRUE(hasLine(started, "[Corvanthe DEBUG] Underflow restart threshold: 1875 callbacks (~10 sec)\n"
                                 "[Corvanthe DEBUG] Fade-in initialized: 24000 samples (500.0 ms)\n"
                                 "[Corvanthe] Starting with 500.0 ms fade-in\n"
                                 "[Corvanthe Audio Engine] INFO: Audio engine started"))
        << started;

    corvanthe_engine_stop(e);
    EXPECT_FALSE(corvanthe_engine_is_running(e));
    EXPECT_EQ(e->stream, nullptr);
    const unsigned long long callbacks = e->callback_count.load();
    const std::string stopped = messageThreadLines();
    // The count is logged before the stream stops, so a last callback or two may follow it.
    const std::string countLine = "[Corvanthe DEBUG] Callbacks executed: ";
    const size_t at = stopped.find(countLine);
    ASSERT_NE(at, std::string::npos) << stopped;
    const unsigned long long logged = std::stoull(stopped.substr(at + countLine.size()));
    EXPECT_GE(logged, 200u);
    EXPECT_LE(logged, callbacks);
    EXPECT_TRUE(hasLine(stopped, "[Corvanthe Audio Engine] INFO: Stopping audio engine...\n"
                                 "[Corvanthe DEBUG] corvanthe_engine_stop() called\n"
                                 "[Corvanthe DEBUG] Callbacks executed: " + std::to_string(logged) + "\n"
                                 "[Corvanthe DEBUG] Stopping PortAudio stream...\n"
                                 "[Corvanthe DEBUG] Closing PortAudio stream...\n"
                                 "[Corvanthe DEBUG] Engine stopped\n"
                                 "[Corvanthe Audio Engine] INFO: Audio engine stopped"))
        << stopped;
    EXPECT_EQ(e->callback_count.load(), callbacks);  // no callback after the stop

    const WavData wav = readWav(device.wavPath());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.sampleRate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_GE(wav.frames(), callbacks * 256);
    EXPECT_EQ(rms(wav.samples), 0.0);  // no sound module is in the chain, and no key is held

    // Stopping again does nothing.
    corvanthe_engine_stop(e);
    EXPECT_EQ(cap.out.take(), "");
}

TEST_F(AudioOutput, startRefusals)
{
    EXPECT_FALSE(corvanthe_engine_start(nullptr));
    EXPECT_EQ(cap.err.take(), "[Corvanthe] ERROR: Engine not initialized\n");

    create(44100, 512, 99);
    EXPECT_FALSE(corvanthe_engine_start(e));
    EXPECT_FALSE(corvanthe_engine_is_running(e));
    EXPECT_EQ(e->stream, nullptr);
    const std::string err = cap.err.take();
    EXPECT_NE(err.find("[Corvanthe Audio Engine] ERROR: Invalid device\n"), std::string::npos) << err;

    ASSERT_TRUE(corvanthe_engine_set_audio_device(e, -1));
    ASSERT_TRUE(corvanthe_engine_start(e));
    cap.out.take();
    EXPECT_TRUE(corvanthe_engine_start(e));
    EXPECT_EQ(messageThreadLines(), "[Corvanthe Audio Engine] INFO: Engine already running\n");
}

TEST_F(AudioOutput, restartResetsTheRunStateAndKeepsQueuedEvents)
{
    create(48000, 128);
    ASSERT_TRUE(corvanthe_engine_start(e));
    waitForCallbacks(20);
    corvanthe_engine_stop(e);
    // Nothing drains while stopped: the ring fills to 2047 and drops the next.
    for (int i = 0; i < 2048; ++i)
        corvanthe_engine_note_on(e, 0, 60, 1);
    EXPECT_EQ(ringFill(e), 2047u);
    EXPECT_EQ(cap.err.take(), "[Corvanthe Audio Engine] ERROR: MIDI queue full - Note On dropped\n");
    cap.out.take();

    ASSERT_TRUE(corvanthe_engine_restart_audio(e));
    const std::string restarted = messageThreadLines();
    EXPECT_EQ(restarted.rfind("[Corvanthe DEBUG] === RESTARTING AUDIO ENGINE ===\n"
                              "[Corvanthe DEBUG] Restarting with SR=48000, Buffer=128, Device=-1\n"
                              "[Corvanthe Audio Engine] INFO: Starting audio engine...\n",
                              0),
              0u)
        << restarted;
    // 2047 events at 32 a callback are all applied by the 64th callback; a
    // callback is counted as it begins, so the 65th shows the 64th is done.
    waitForCallbacks(65);
    EXPECT_EQ(ringFill(e), 0u);
    EXPECT_TRUE(corvanthe_engine_is_running(e));

    // A second restart closes the running stream and counts callbacks from 1 again.
    ASSERT_TRUE(corvanthe_engine_restart_audio(e));
    waitForCallbacks(1);
    corvanthe_engine_stop(e);
    const std::string again = cap.out.take();
    EXPECT_NE(again.find("[Corvanthe DEBUG] Stopping current stream...\n"), std::string::npos) << again;
    EXPECT_NE(again.find("[Corvanthe DEBUG] Status #1 - stable=0, underflows=0, queue=0\n"), std::string::npos)
        << again;
}

TEST_F(AudioOutput, destroyStopsARunningStreamFirst)
{
    create(48000, 256);
    ASSERT_TRUE(corvanthe_engine_start(e));
    waitForCallbacks(5);
    corvanthe_engine_destroy(e);
    e = nullptr;
    const std::string out = cap.out.take();
    const size_t stopped = out.find("[Corvanthe Audio Engine] INFO: Audio engine stopped\n");
    const size_t destroyed = out.find("[Corvanthe Audio Engine] INFO: Audio engine destroyed\n");
    ASSERT_NE(stopped, std::string::npos) << out;
    ASSERT_NE(destroyed, std::string::npos) << out;
    EXPECT_LT(out.find("[Corvanthe Audio Engine] INFO: Destroying audio engine...\n"), stopped);
    EXPECT_LT(stopped, destroyed);
}

TEST_F(AudioOutput, statusRecordCopiesTheStateOfTheEngine)
{
    create(44100, 1024);
    corvanthe_engine_control_change(e, 0, 1, 2);
    corvanthe_engine_status status {};
    corvanthe_engine_get_status(e, &status);
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.sample_rate, 44100);
    EXPECT_EQ(status.buffer_size, 1024);
    EXPECT_EQ(status.queued_events, 1);
    EXPECT_EQ(status.cpu_load, 0.0f);
    ASSERT_TRUE(corvanthe_engine_start(e));
    waitForCallbacks(1);
    corvanthe_engine_get_status(e, &status);
    EXPECT_TRUE(status.running);
    corvanthe_engine_get_status(e, nullptr);
    corvanthe_engine_get_status(nullptr, &status);
    EXPECT_TRUE(status.running);
}

// The organ through the real stream and the whole MIDI road: a held key
// sounds at its pitch in the captured file, and with every drawbar pushed in
// the same key is silent. The events wait in the ring for the first callback.
TEST_F(AudioOutput, heldKeySoundsItsPitchAndDrawbarsInAreSilent)
{
    const struct {
        const char* name;
        int upper[9];  // controller values 0 (out, loudest) .. 127 (in), 16' first
        bool sounds;
    } cases[] = {
        { "eightFootOut", { 127, 127, 0, 127, 127, 127, 127, 127, 127 }, true },
        { "everyDrawbarIn", { 127, 127, 127, 127, 127, 127, 127, 127, 127 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (e)
            corvanthe_engine_destroy(e);
        create(48000, 256);
        for (int d = 0; d < 9; ++d)
            corvanthe_engine_control_change(e, 0, 70 + d, c.upper[d]);
        corvanthe_engine_control_change(e, 0, 1, 64);  // rotors stopped: no Doppler
        corvanthe_engine_note_on(e, 0, 60, 100);        // middle C on the upper manual: 261.54 Hz at 8'
        ASSERT_TRUE(corvanthe_engine_start(e));
        waitForCallbacks(400);  // two seconds of audio, the fade-in long done
        corvanthe_engine_stop(e);
        cap.out.take();

        const WavData wav = readWav(device.wavPath());
        ASSERT_TRUE(wav.valid);
        ASSERT_GE(wav.frames(), 400u * 256u);
        // The last half second of each channel.
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<float> tail = wav.channel(channel, wav.frames() - 24000);
            if (c.sounds) {
                EXPECT_GT(rms(tail), 0.005);
                EXPECT_NEAR(fundamentalHz(tail, 48000, 60.0, 2000.0), 261.54, 1.5);
            } else {
                EXPECT_LT(rms(tail), 1e-4);
            }
        }
    }
}

}
