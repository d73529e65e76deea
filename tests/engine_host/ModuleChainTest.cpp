// The modules as the engine builds and drives them: pedal boost, start
// registration, direct setters with their clamps, configuration keys.
#include "engine/amp.h"
#include "engine/eq.h"
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine/whirl.h"
#include "engine_host/engine_instance.h"
#include "engine_host/midi.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Creates a whole engine through its C interface and checks the module structs behind it. The
// fixture makes one engine per test without a configuration file, keeps what creation printed in
// created, and destroys the engine afterwards. The tests then read module fields, getters or
// captured output, either straight after creation or after calling a setter. The last test stands
// outside the fixture because its configuration file has to be written before the engine is
// created.
class ModuleChain : public ::testing::Test {
protected:
    void SetUp() override
    {
        const corvanthe_engine_config config { 48000, 256, -1, nullptr };
        e = corvanthe_engine_create(&config);
        // A failure here skips the test body, but googletest still calls TearDown, which then
        // passes null to corvanthe_engine_destroy.
        ASSERT_NE(e, nullptr);
        // Taking the output empties the capture, so keyclickLevelIsClampedAndLogged can compare
        // whole strings with what its setter alone printed.
        created = cap.out.take();
        cap.err.take();
    }
    void TearDown() override { corvanthe_engine_destroy(e); }
    int stateValue(const char* name) const { return e->modules.state->values[getCCFunctionId(name)]; }

    // Declared before the capture and thus destroyed after it; both exist before SetUp creates the
    // engine.
    TestAudioDevice device;
    OutputCapture cap;
    corvanthe_engine* e = nullptr;
    std::string created;
};

TEST_F(ModuleChain, everyModuleIsBuiltAndJoined)
{
    const corvanthe_modules& m = e->modules;
    EXPECT_NE(m.state, nullptr);
    EXPECT_NE(m.reverb, nullptr);
    EXPECT_NE(m.whirl, nullptr);
    EXPECT_NE(m.tonegen, nullptr);
    EXPECT_NE(m.controls, nullptr);
    EXPECT_NE(m.preamp, nullptr);
    EXPECT_NE(e->midicfg, nullptr);
    EXPECT_NE(e->progs, nullptr);
    EXPECT_EQ(e->midicfg->functions, m.controls);
    EXPECT_EQ(m.claimers.count, 7) << "five module claimers, the MIDI and the programme keys";
    EXPECT_NE(created.find("[Corvanthe] Pedal volume boosted by 1.4x (buses 18-26)\n"), std::string::npos) << created;
    // Built before the start registration: the boost line precedes the success line.
    EXPECT_LT(created.find("Pedal volume boosted"), created.find("Audio engine created successfully"));
}

TEST_F(ModuleChain, pedalRowsAreBoostedOverTheManualRows)
{
    const tonegen_module* t = e->modules.tonegen;
    for (int d = 0; d < 9; ++d) {
        for (int s = 0; s < numDrawbarSettings; ++s) {
            // Row and setting as one number, so a failure under 38 means drawbar 3 at setting 8.
            SCOPED_TRACE(d * 10 + s);
            // Rows run nine per manual: 0-8 upper, 9-17 lower, 18-26 pedal. Only the pedal rows
            // carry the factor, so row 20 is compared with 1.4 times row 2, and row 11 with row 2
            // itself.
            EXPECT_FLOAT_EQ(t->drawbarGains[18 + d][s], 1.4f * t->drawbarGains[d][s]);
            EXPECT_FLOAT_EQ(t->drawbarGains[9 + d][s], t->drawbarGains[d][s]);
        }
    }
    // Gains of zero would satisfy both ratios above, so one pedal gain must also exceed 1.
    EXPECT_GT(t->drawbarGains[18][8], 1.0f);
}

TEST_F(ModuleChain, runningStateHoldsTheStartRegistration)
{
    const char* const upper[] = { "upper.drawbar16", "upper.drawbar513", "upper.drawbar8", "upper.drawbar4",
                                  "upper.drawbar223", "upper.drawbar2", "upper.drawbar135", "upper.drawbar113",
                                  "upper.drawbar1" };
    for (int d = 0; d < 9; ++d) {
        SCOPED_TRACE(upper[d]);
        // Drawbar controllers run backwards: 0 is setting 8 and 127 is setting 0. Upper and lower
        // thus start at 888000000 and the pedal at 880000000. Checking by index and by name also
        // shows that the nine upper names own ids 0 to 8 in this order.
        EXPECT_EQ(e->modules.state->values[d], d < 3 ? 0 : 127);
        EXPECT_EQ(stateValue(upper[d]), d < 3 ? 0 : 127);
        EXPECT_EQ(e->modules.state->values[9 + d], d < 3 ? 0 : 127);  // lower
        EXPECT_EQ(e->modules.state->values[18 + d], d < 2 ? 0 : 127);  // pedal
    }
    EXPECT_EQ(stateValue("reverb.mix"), 12);
}

// One row per setter call: a plain function pointer picks the setter and a pointer to member picks
// the whirl_module field it should change, so one loop covers them all.
struct RotorCase {
    const char* name;
    void (*set)(corvanthe_engine*, float);
    float given;
    float stored;
    float whirl_module::*field;
};

TEST_F(ModuleChain, rotorSettersClampIntoTheRotarySpeaker)
{
    // Values outside a setter's range land on the nearest limit: horn slow takes 2 to 5 and 500 to
    // 200, while 40 for drum slow is in range and is stored unchanged.
    const RotorCase cases[] = {
        { "hornSlowLow", audio_engine_set_horn_rpm_slow, 2.0f, 5.0f, &whirl_module::hornSlowRpm },
        { "hornSlowHigh", audio_engine_set_horn_rpm_slow, 500.0f, 200.0f, &whirl_module::hornSlowRpm },
        { "hornFast", audio_engine_set_horn_rpm_fast, 50.0f, 100.0f, &whirl_module::hornFastRpm },
        { "drumSlow", audio_engine_set_drum_rpm_slow, 40.0f, 40.0f, &whirl_module::drumSlowRpm },
        { "drumFast", audio_engine_set_drum_rpm_fast, 700.0f, 600.0f, &whirl_module::drumFastRpm },
        { "hornAcceleration", audio_engine_set_horn_acceleration, 0.01f, 0.05f, &whirl_module::hornAccelerationS },
        { "hornDeceleration", audio_engine_set_horn_deceleration, 3.0f, 2.0f, &whirl_module::hornDecelerationS },
        { "drumAcceleration", audio_engine_set_drum_acceleration, 20.0f, 10.0f, &whirl_module::drumAccelerationS },
        { "drumDeceleration", audio_engine_set_drum_deceleration, 0.1f, 0.5f, &whirl_module::drumDecelerationS },
    };
    for (const RotorCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(e, c.given);
        EXPECT_FLOAT_EQ(e->modules.whirl->*c.field, c.stored);
    }
    audio_engine_set_horn_rpm_slow(nullptr, 40.0f);  // no effect, no crash
}

TEST_F(ModuleChain, keyclickLevelIsClampedAndLogged)
{
    // The logged text comes from the clamped value, so 1.5 prints 1.00 (100%) and -0.2 prints 0.00
    // (0%).
    const struct {
        float given;
        float stored;
        const char* line;
    } cases[] = {
        { 1.5f, 1.0f, "[Corvanthe] Keyclick gain set to: 1.00 (100%)\n" },
        { -0.2f, 0.0f, "[Corvanthe] Keyclick gain set to: 0.00 (0%)\n" },
        { 0.25f, 0.25f, "[Corvanthe] Keyclick gain set to: 0.25 (25%)\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        audio_engine_set_keyclick_level(e, c.given);
        EXPECT_EQ(e->modules.tonegen->keyclickGain, c.stored);
        EXPECT_EQ(cap.out.take(), c.line);
    }
}

TEST_F(ModuleChain, amplifierAndEqualiserSettersPassValuesOn)
{
    audio_engine_set_amp_enabled(e, true);
    audio_engine_set_amp_gain(e, 7.0f);
    audio_engine_set_amp_bass(e, 1.0f);
    audio_engine_set_amp_mid(e, 2.0f);
    audio_engine_set_amp_treble(e, 3.0f);
    audio_engine_set_amp_volume(e, 4.0f);
    audio_engine_set_amp_cabinet(e, 3);
    // amp_get_param takes no engine, so this asks the amplifier module itself; the cabinet index 3
    // comes back as a float.
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 1.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_GAIN), 7.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_BASS), 1.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_MID), 2.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_TREBLE), 3.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_VOLUME), 4.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_CABINET), 3.0f);
    EXPECT_STREQ(audio_engine_get_amp_cabinet_name(3), amp_get_cabinet_name(3));
    EXPECT_STREQ(audio_engine_get_amp_cabinet_name(9), "Unknown");

    audio_engine_set_eq_low(e, 2.0f);
    audio_engine_set_eq_mid(e, 6.0f);
    audio_engine_set_eq_high(e, 8.0f);
    EXPECT_EQ(audio_engine_get_eq_low(e), 2.0f);
    EXPECT_EQ(audio_engine_get_eq_mid(e), 6.0f);
    EXPECT_EQ(audio_engine_get_eq_high(e), 8.0f);
    EXPECT_EQ(audio_engine_get_eq_low(nullptr), 0.0f);
}

TEST_F(ModuleChain, configurationKeysReachTheModules)
{
    const std::string accepted = device.home().tree().write("accepted.cfg", "whirl.horn.slowrpm = 33\n");
    // Success is 1 here, unlike parseConfigurationFile, which gives 0 for a file it has read.
    EXPECT_EQ(corvanthe_engine_load_config(e, accepted.c_str()), 1);
    EXPECT_FLOAT_EQ(e->modules.whirl->hornSlowRpm, 33.0f);
}

// Keys read at creation act before the modules are built.
TEST(ModuleChainConfig, creationReadsTheFileBeforeTheBuild)
{
    TestAudioDevice device;
    const std::string path = device.home().tree().write("organ.cfg", "whirl.drum.slowrpm = 44\n");
    OutputCapture cap;
    const corvanthe_engine_config config { 48000, 256, -1, path.c_str() };
    corvanthe_engine* e = corvanthe_engine_create(&config);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->modules.whirl->drumSlowRpm, 44.0f);
    const std::string out = cap.out.take();
    EXPECT_LT(out.find("INFO: Loading configuration..."), out.find("Pedal volume boosted")) << out;
    corvanthe_engine_destroy(e);
}

}
