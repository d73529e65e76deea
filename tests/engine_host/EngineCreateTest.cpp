/*
 * Checks how an engine instance is created, configured and destroyed through its C functions, and
 * what it reports on standard output and standard error. Most tests put up a test audio device,
 * start capturing output, create an engine and read its fields before destroying it. Taking
 * captured text empties it, so each check sees just what was printed since the last take. Loading
 * a file and changing the device are refused while the running flag is set, and the tests set that
 * flag by hand instead of starting a stream.
 */
#include "engine_host/engine_instance.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CreateCase {
    const char* name;
    int sampleRate;
    int bufferSize;
    bool created;
    const char* error;  // standard error of a refused creation
};

class EngineCreate : public ::testing::TestWithParam<CreateCase> {};

// A refused format must give null, its exact error line and nothing on standard output. An
// accepted one gives an engine that is initialized but not running, with no stream yet.
TEST_P(EngineCreate, acceptsOnlyTheSupportedFormats)
{
    TestAudioDevice device;
    const CreateCase& c = GetParam();
    const corvanthe_engine_config config { c.sampleRate, c.bufferSize, -1, nullptr };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    const std::string out = cap.out.take();
    const std::string err = cap.err.take();
    if (!c.created) {
        EXPECT_EQ(e, nullptr);
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(out, "");
        return;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->initialized);
    EXPECT_FALSE(corvanthe_engine_is_running(e));
    EXPECT_EQ(e->stream, nullptr);
    // The rate is not read through the handle here: creation must also have set it for the signal
    // code.
    EXPECT_EQ(SampleRateD, c.sampleRate);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(out.rfind("[Corvanthe Audio Engine] INFO: Creating audio engine...\n", 0), 0u) << out;
    EXPECT_NE(out.find("[Corvanthe Audio Engine] INFO: Allocating Corvanthe modules...\n"
                       "[Corvanthe Audio Engine] INFO: Initializing Corvanthe modules...\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[Corvanthe Audio Engine] INFO: Audio engine created successfully\n"), std::string::npos);
    corvanthe_engine_destroy(e);
    const std::string destroyed = cap.out.take();
    EXPECT_EQ(destroyed.rfind("[Corvanthe Audio Engine] INFO: Destroying audio engine...\n", 0), 0u) << destroyed;
    EXPECT_NE(destroyed.find("[Corvanthe Audio Engine] INFO: Audio engine destroyed\n"), std::string::npos);
}

// The accepted buffer sizes are the two limits, 64 and 4096, and the refused ones lie one frame
// outside them, 63 and 4097. The lambda names each test after its case, so the names must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, EngineCreate,
    ::testing::Values(CreateCase { "rate44100_64", 44100, 64, true, "" },
                      CreateCase { "rate48000_4096", 48000, 4096, true, "" },
                      CreateCase { "rate32000", 32000, 256, false, "[Corvanthe] ERROR: Invalid sample rate 32000\n" },
                      CreateCase { "frames63", 48000, 63, false, "[Corvanthe] ERROR: Invalid buffer size 63\n" },
                      CreateCase { "frames4097", 44100, 4097, false, "[Corvanthe] ERROR: Invalid buffer size 4097\n" }),
    [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// A null record is an error worth a message, while destroying or querying a null handle is a
// silent no-op.
TEST(EngineInstance, nullRecordAndNullHandle)
{
    OutputCapture cap;
    EXPECT_EQ(corvanthe_engine_create(nullptr), nullptr);
    EXPECT_EQ(cap.err.take(), "[Corvanthe] ERROR: config is NULL\n");
    corvanthe_engine_destroy(nullptr);
    EXPECT_FALSE(corvanthe_engine_is_running(nullptr));
    EXPECT_EQ(cap.out.take(), "");
    EXPECT_EQ(cap.err.take(), "");
}

TEST(EngineInstance, versionTexts)
{
    EXPECT_STREQ(corvanthe_engine_get_version(), "1.0.0");
    EXPECT_STREQ(corvanthe_engine_get_dsp_version(), "0.8.11 (integrated)");
}

TEST(EngineInstance, keepsItsOwnCopyOfTheConfigurationPath)
{
    TestAudioDevice device;
    const std::string path = device.home().tree().write("organ.cfg", "# nothing set\n");
    std::string callerText = path;
    const corvanthe_engine_config config { 48000, 256, -1, callerText.c_str() };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(cap.out.take().find("[Corvanthe Audio Engine] INFO: Loading configuration...\n"), std::string::npos);
    // Overwriting in place keeps the length, so a pointer kept into the caller's buffer would now
    // read a run of x and fail the comparison with path.
    callerText.assign(callerText.size(), 'x');
    ASSERT_NE(e->config.config_path, nullptr);
    EXPECT_NE(e->config.config_path, callerText.c_str());
    EXPECT_EQ(std::string(e->config.config_path), path);
    corvanthe_engine_destroy(e);
}

// A file that cannot be read is reported but is not fatal: creation goes on to its success
// message.
TEST(EngineInstance, unreadableConfigurationFileStillCreates)
{
    TestAudioDevice device;
    const std::string missing = device.home().tree().file("missing.cfg");
    const corvanthe_engine_config config { 48000, 256, -1, missing.c_str() };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    const std::string err = cap.err.take();
    EXPECT_NE(err.find("[Corvanthe Audio Engine] ERROR: Failed to load config file\n"), std::string::npos) << err;
    EXPECT_NE(cap.out.take().find("[Corvanthe Audio Engine] INFO: Audio engine created successfully\n"),
              std::string::npos);
    corvanthe_engine_destroy(e);
}

// An empty path counts as no path: the stored pointer is null rather than an empty string, and no
// loading message appears.
TEST(EngineInstance, emptyConfigurationPathReadsNothing)
{
    TestAudioDevice device;
    const corvanthe_engine_config config { 48000, 256, -1, "" };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->config.config_path, nullptr);
    EXPECT_EQ(cap.out.take().find("Loading configuration"), std::string::npos);
    corvanthe_engine_destroy(e);
}

// The result is 0 for a null path, a null handle, a missing file and a file whose keys no module
// claims. The last one was read, as its warning shows, so 0 means that nothing was accepted.
TEST(EngineInstance, loadConfigReportsWhetherAnythingWasAccepted)
{
    TestAudioDevice device;
    const corvanthe_engine_config config { 48000, 256, -1, nullptr };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    const std::string refused = device.home().tree().write("refused.cfg", "no.such.key = 1\n");
    EXPECT_EQ(corvanthe_engine_load_config(e, nullptr), 0);
    EXPECT_EQ(corvanthe_engine_load_config(nullptr, refused.c_str()), 0);
    EXPECT_EQ(corvanthe_engine_load_config(e, device.home().tree().file("missing.cfg").c_str()), 0);
    EXPECT_EQ(corvanthe_engine_load_config(e, refused.c_str()), 0);
    EXPECT_NE(cap.err.take().find("no.such.key=1:Not claimed by any module.\n"), std::string::npos);

    e->running.store(true);  // as while the stream runs
    EXPECT_EQ(corvanthe_engine_load_config(e, refused.c_str()), 0);
    EXPECT_EQ(cap.err.take(), "[Corvanthe Audio Engine] ERROR: Cannot load config while running\n");
    EXPECT_FALSE(corvanthe_engine_set_audio_device(e, 3));
    EXPECT_EQ(cap.err.take(), "[Corvanthe Audio Engine] ERROR: Cannot change device while running\n");
    e->running.store(false);
    // The same call was refused just above, so the flag alone made the difference.
    EXPECT_TRUE(corvanthe_engine_set_audio_device(e, 3));
    EXPECT_EQ(e->config.device_index, 3);
    corvanthe_engine_destroy(e);
}

TEST(EngineInstance, errorCallbackSeesEveryReport)
{
    TestAudioDevice device;
    const corvanthe_engine_config config { 48000, 256, -1, nullptr };
    OutputCapture cap;
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    // Drops what creation printed, so that the last check sees the refused load alone.
    cap.err.take();
    std::string seen;
    // A lambda without captures converts to a plain function pointer, so the string has to travel
    // through the user pointer and must outlive the engine's use of it. The bar marks the end of
    // each report, so a second one would show.
    corvanthe_engine_set_error_callback(e, [](const char* text, void* user) {
        *static_cast<std::string*>(user) += std::string(text) + "|";
    }, &seen);
    e->running.store(true);
    corvanthe_engine_load_config(e, "x");
    e->running.store(false);
    // The callback gets the bare message, without the prefix and line end that standard error
    // carries.
    EXPECT_EQ(seen, "Cannot load config while running|");
    EXPECT_EQ(cap.err.take(), "[Corvanthe Audio Engine] ERROR: Cannot load config while running\n");
    corvanthe_engine_destroy(e);
}

}
