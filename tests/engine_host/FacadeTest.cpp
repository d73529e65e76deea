/*
 * Tests the facade that the application uses in place of the engine's C functions. Its setters
 * clamp a value, keep it in a cache for the getters, and either queue a controller word in the
 * engine's ring or set a module's parameter directly. The cache outlives the engine, so settings
 * work with no engine and are handed to the next one on a restart. Most fixture tests stop the
 * stream first, so that queued words can be read back; later tests cover failed starts, notes
 * during restarts, and streams that end or stall.
 */
#include "engine/amp.h"
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine/whirl.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "RingWords.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Engine = CorvantheAudioEngine;
using Manual = Engine::Manual;

// Builds the word a control change should leave in the ring, so that expectations read as channel,
// controller and value.
uint32_t cc(int channel, int controller, int value)
{
    return packEvent(eventControlChange, channel, controller, value);
}

// A facade whose engine exists but whose stream is stopped, so that every
// word a setter queues stays in the ring for the test to read.
class Facade : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Initializing also starts the stream, whose callback would take words from the ring
        // before a test could read them. Hence the stop, and then a drain so that each test begins
        // with an empty ring. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
        facade.stop();
        drain();
    }
    std::vector<uint32_t> drain() { return drainRing(facade.getEngineHandle()); }

    // Members are destroyed in reverse order, so the facade and its engine go before the output
    // capture and the device they rely on. Keep the facade last.
    TestAudioDevice device;
    OutputCapture cap;
    Engine facade;
};

// One setter call, the words it must queue (an empty list means none), and a check of the cached
// value afterwards.
struct SetterCase {
    const char* name;
    std::function<void(Engine&)> set;
    std::vector<uint32_t> words;
    std::function<bool(const Engine&)> cached;
};

// The cases share one facade and run in order, so a cached value lasts into later cases. The
// negative index, for example, expects upper drawbar 0 at its starting 0.5 and so must come before
// the case that sets it to 0. Values from 0 to 1 are scaled by 127 and cut, not rounded: 0.5 gives
// 63.5, sent as 63. A drawbar index or manual that does not exist queues nothing, and its getter
// answers 0.5.
TEST_F(Facade, eachSetterQueuesItsControllerWord)
{
    const SetterCase cases[] = {
        { "lowerDrawbar3Half", [](Engine& f) { f.setDrawbar(Manual::Lower, 3, 0.5f); }, { 0x3F4901B0 },
          [](const Engine& f) { return f.getDrawbar(Manual::Lower, 3) == 0.5f; } },
        { "pedalDrawbar2In", [](Engine& f) { f.setDrawbar(Manual::Pedal, 2, 1.0f); }, { cc(2, 72, 127) },
          [](const Engine& f) { return f.getDrawbar(Manual::Pedal, 2) == 1.0f; } },
        { "pedalHasNoDrawbar3", [](Engine& f) { f.setDrawbar(Manual::Pedal, 3, 1.0f); }, {},
          [](const Engine& f) { return f.getDrawbar(Manual::Pedal, 3) == 0.5f; } },
        { "upperHasNoDrawbar9", [](Engine& f) { f.setDrawbar(Manual::Upper, 9, 0.0f); }, {},
          [](const Engine& f) { return f.getDrawbar(Manual::Upper, 9) == 0.5f; } },
        { "negativeDrawbarIndex", [](Engine& f) { f.setDrawbar(Manual::Upper, -1, 0.0f); }, {},
          [](const Engine& f) { return f.getDrawbar(Manual::Upper, 0) == 0.5f; } },
        { "unknownManual", [](Engine& f) { f.setDrawbar(static_cast<Manual>(3), 0, 0.0f); }, {},
          [](const Engine& f) { return f.getDrawbar(static_cast<Manual>(3), 0) == 0.5f; } },
        { "drawbarAboveOneIsClamped", [](Engine& f) { f.setDrawbar(Manual::Upper, 8, 1.5f); }, { cc(0, 78, 127) },
          [](const Engine& f) { return f.getDrawbar(Manual::Upper, 8) == 1.0f; } },
        { "drawbarBelowZeroIsClamped", [](Engine& f) { f.setDrawbar(Manual::Upper, 0, -0.5f); }, { cc(0, 70, 0) },
          [](const Engine& f) { return f.getDrawbar(Manual::Upper, 0) == 0.0f; } },
        { "percussionOn", [](Engine& f) { f.setPercussion(true); }, { cc(0, 80, 127) },
          [](const Engine& f) { return f.getPercussionEnabled(); } },
        { "percussionOff", [](Engine& f) { f.setPercussion(false); }, { cc(0, 80, 0) },
          [](const Engine& f) { return !f.getPercussionEnabled(); } },
        { "percussionSoft", [](Engine& f) { f.setPercussionVolume(Engine::PercVolume::Soft); }, { cc(0, 81, 127) },
          [](const Engine& f) { return f.getPercussionVolume() == Engine::PercVolume::Soft; } },
        { "percussionNormal", [](Engine& f) { f.setPercussionVolume(Engine::PercVolume::Normal); }, { cc(0, 81, 0) },
          [](const Engine& f) { return f.getPercussionVolume() == Engine::PercVolume::Normal; } },
        { "percussionFast", [](Engine& f) { f.setPercussionDecay(Engine::PercDecay::Fast); }, { cc(0, 82, 127) },
          [](const Engine& f) { return f.getPercussionDecay() == Engine::PercDecay::Fast; } },
        { "percussionSlow", [](Engine& f) { f.setPercussionDecay(Engine::PercDecay::Slow); }, { cc(0, 82, 0) },
          [](const Engine& f) { return f.getPercussionDecay() == Engine::PercDecay::Slow; } },
        { "percussionSecond", [](Engine& f) { f.setPercussionHarmonic(Engine::PercHarm::Second); }, { cc(0, 83, 127) },
          [](const Engine& f) { return f.getPercussionHarmonic() == Engine::PercHarm::Second; } },
        { "percussionThird", [](Engine& f) { f.setPercussionHarmonic(Engine::PercHarm::Third); }, { cc(0, 83, 0) },
          [](const Engine& f) { return f.getPercussionHarmonic() == Engine::PercHarm::Third; } },
        { "vibratoUpperOn", [](Engine& f) { f.setVibratoUpper(true); }, { cc(0, 30, 127) },
          [](const Engine& f) { return f.getVibratoUpper(); } },
        { "vibratoLowerOn", [](Engine& f) { f.setVibratoLower(true); }, { cc(0, 31, 127) },
          [](const Engine& f) { return f.getVibratoLower(); } },
        { "vibratoLowerOff", [](Engine& f) { f.setVibratoLower(false); }, { cc(0, 31, 0) },
          [](const Engine& f) { return !f.getVibratoLower(); } },
        { "vibratoTypeBelowRange", [](Engine& f) { f.setVibratoType(-1); }, { cc(0, 92, 11) },
          [](const Engine& f) { return f.getVibratoType() == 0; } },
        { "vibratoTypeAboveRange", [](Engine& f) { f.setVibratoType(9); }, { cc(0, 92, 126) },
          [](const Engine& f) { return f.getVibratoType() == 5; } },
        { "rotaryStop", [](Engine& f) { f.setRotarySpeed(Engine::RotarySpeed::Stop); }, { cc(0, 1, 64) },
          [](const Engine& f) { return f.getRotarySpeed() == Engine::RotarySpeed::Stop; } },
        { "rotarySlow", [](Engine& f) { f.setRotarySpeed(Engine::RotarySpeed::Slow); }, { cc(0, 1, 0) },
          [](const Engine& f) { return f.getRotarySpeed() == Engine::RotarySpeed::Slow; } },
        { "rotaryFast", [](Engine& f) { f.setRotarySpeed(Engine::RotarySpeed::Fast); }, { cc(0, 1, 127) },
          [](const Engine& f) { return f.getRotarySpeed() == Engine::RotarySpeed::Fast; } },
        { "reverb13", [](Engine& f) { f.setReverb(13.0f / 127); }, { cc(0, 91, 13) },
          [](const Engine& f) { return f.getReverb() == 13.0f / 127; } },
        { "reverbAboveOne", [](Engine& f) { f.setReverb(1.5f); }, { cc(0, 91, 127) },
          [](const Engine& f) { return f.getReverb() == 1.0f; } },
        { "reverbNegative", [](Engine& f) { f.setReverb(-0.2f); }, { cc(0, 91, 0) },
          [](const Engine& f) { return f.getReverb() == 0.0f; } },
        { "expressionHalf", [](Engine& f) { f.setExpression(0.5f); }, { cc(0, 11, 63) },
          [](const Engine& f) { return f.getExpression() == 0.5f; } },
        { "noteOn", [](Engine& f) { f.handleNoteOn(1, 48, 90); }, { packEvent(eventNoteOn, 1, 48, 90) },
          [](const Engine&) { return true; } },
        { "noteOff", [](Engine& f) { f.handleNoteOff(2, 36); }, { packEvent(eventNoteOff, 2, 36, 0) },
          [](const Engine&) { return true; } },
        { "controlChange", [](Engine& f) { f.handleControlChange(3, 7, 100); }, { cc(3, 7, 100) },
          [](const Engine&) { return true; } },
        { "programChangeWhileStopped", [](Engine& f) { f.handleProgramChange(0, 5); }, {},
          [](const Engine&) { return true; } },
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(facade);
        // Draining also empties the ring for the next case, so a stray extra word is blamed on the
        // setter that sent it.
        EXPECT_EQ(drain(), c.words);
        EXPECT_TRUE(c.cached(facade));
    }
}

TEST_F(Facade, drawbarStepsOfAnEighth)
{
    // Eighths are exact in a float, so these are d / 8 * 127 cut to whole numbers: one eighth is
    // 15.875 and gives 15, one half is 63.5 and gives 63.
    const int expected[] = { 0, 15, 31, 47, 63, 79, 95, 111, 127 };
    for (int d = 0; d <= 8; ++d) {
        SCOPED_TRACE(d);
        facade.setDrawbar(Manual::Upper, 2, d / 8.0f);
        EXPECT_EQ(drain(), std::vector<uint32_t> { cc(0, 72, expected[d]) });
    }
}

// The six selector positions land in six different modes of the engine's
// knob, which reads value / 23 (V1, C1, V2, C2, V3, C3).
TEST_F(Facade, vibratoPositionsReachSixDistinctModes)
{
    for (int position = 0; position < Engine::numVibratoPositions; ++position) {
        SCOPED_TRACE(position);
        facade.setVibratoType(position);
        const std::vector<uint32_t> words = drain();
        ASSERT_EQ(words.size(), 1u);
        unsigned char bytes[3];
        unpackEvent(words[0], bytes);
        EXPECT_EQ(bytes[0], 0xB0);
        EXPECT_EQ(bytes[1], 92);
        // The value sent is 23 * position + 11, the middle of the band for that mode: position 2
        // sends 57, and 57 / 23 is 2 again. A value on the edge of a band could slip into its
        // neighbour.
        EXPECT_EQ(bytes[2] / 23, position);
        EXPECT_EQ(facade.getVibratoType(), position);
    }
}

TEST_F(Facade, allNotesOffCoversEveryChannel)
{
    facade.handleAllNotesOff();
    const std::vector<uint32_t> words = drain();
    ASSERT_EQ(words.size(), 16u);
    for (int channel = 0; channel < 16; ++channel)
        EXPECT_EQ(words[static_cast<size_t>(channel)], cc(channel, 123, 0));
}

// Out of range values move to the nearest limit: the cabinet stays within 0 and 4, the equaliser
// within 0 and 10, the key click at 1 or below. The gain of 7.5 is within range and is kept as
// given.
TEST_F(Facade, directSettingsAreClampedIntoTheCache)
{
    facade.setAmpCabinet(7);
    EXPECT_EQ(facade.getAmpCabinet(), 4);
    facade.setAmpCabinet(-3);
    EXPECT_EQ(facade.getAmpCabinet(), 0);
    facade.setEQHigh(-2.0f);
    EXPECT_EQ(facade.getEQHigh(), 0.0f);
    facade.setEQLow(12.0f);
    EXPECT_EQ(facade.getEQLow(), 10.0f);
    facade.setAmpGain(7.5f);
    EXPECT_EQ(facade.getAmpGain(), 7.5f);
    facade.setKeyclickLevel(1.5f);
    EXPECT_EQ(facade.getKeyclickLevel(), 1.0f);
    EXPECT_TRUE(drain().empty());  // direct settings never pass through the ring
}

TEST_F(Facade, lifecycle)
{
    EXPECT_FALSE(facade.isRunning());
    // The fixture stopped the stream, so a start on the existing engine is enough to run again.
    facade.start();
    EXPECT_TRUE(facade.isRunning());
    facade.handleProgramChange(0, 5);  // taken by the running callback
    // The rate and buffer size reach the new engine's configuration, while the device name is kept
    // by the facade alone.
    ASSERT_TRUE(facade.restart(44100, 512, "other output"));
    EXPECT_TRUE(facade.isRunning());
    EXPECT_EQ(facade.getSampleRate(), 44100);
    EXPECT_EQ(facade.getBufferSize(), 512);
    EXPECT_EQ(facade.getDeviceName(), juce::String("other output"));
    EXPECT_EQ(facade.getEngineHandle()->config.sample_rate, 44100);
    EXPECT_EQ(facade.getEngineHandle()->config.device_index, -1);  // the name is never passed on

    // A format the engine refuses leaves no engine: the cache still works.
    EXPECT_FALSE(facade.initialize(32000, 256, "test output"));
    EXPECT_EQ(facade.getEngineHandle(), nullptr);
    EXPECT_FALSE(facade.isRunning());
    facade.setDrawbar(Manual::Upper, 1, 0.25f);
    EXPECT_EQ(facade.getDrawbar(Manual::Upper, 1), 0.25f);
    facade.setPercussion(true);
    EXPECT_TRUE(facade.getPercussionEnabled());
    // With no engine the note and the start do nothing, and the queries answer with resting
    // values: not running, no underflows, no restart due, level 0.
    facade.handleNoteOn(0, 60, 100);
    facade.start();
    EXPECT_FALSE(facade.isRunning());
    EXPECT_EQ(facade.getUnderflowCount(), 0);
    EXPECT_FALSE(facade.needsRestart());
    EXPECT_FALSE(facade.restartAudio());
    EXPECT_EQ(facade.getAudioLevelLeft(), 0.0f);
}

TEST_F(Facade, restartReadsTheCurrentConfigurationFile)
{
    // A load that fails must not become the current file, or the next restart would try to read
    // it.
    EXPECT_FALSE(facade.loadConfigFile(juce::File(device.home().tree().file("missing.cfg"))));
    EXPECT_EQ(facade.getCurrentConfigFile(), juce::String());

    const std::string path = device.home().tree().write("organ.cfg", "osc.tuning = 442\n");
    // This load can succeed because the fixture left the stream stopped; the engine refuses to
    // load while running.
    EXPECT_TRUE(facade.loadConfigFile(juce::File(path)));
    EXPECT_EQ(facade.getCurrentConfigFile(), juce::String(path));
    // Read, but no key in it was accepted: a failure, and the file taken before stays.
    const std::string refused = device.home().tree().write("empty.cfg", "# no keys\n");
    EXPECT_FALSE(facade.loadConfigFile(juce::File(refused)));
    EXPECT_EQ(facade.getCurrentConfigFile(), juce::String(path));

    // Clears the earlier output, so the loading message found below can only come from the
    // restart.
    cap.out.take();
    ASSERT_TRUE(facade.restart(48000, 256, "test output"));
    EXPECT_NE(cap.out.take().find("[Corvanthe Audio Engine] INFO: Loading configuration...\n"), std::string::npos);
    ASSERT_NE(facade.getEngineHandle()->config.config_path, nullptr);
    EXPECT_EQ(std::string(facade.getEngineHandle()->config.config_path), path);

    // While the stream runs the engine refuses to load.
    EXPECT_FALSE(facade.loadConfigFile(juce::File(path)));
    EXPECT_NE(cap.err.take().find("[Corvanthe Audio Engine] ERROR: Cannot load config while running\n"),
              std::string::npos);
}

// A new instance starts from the modules' defaults; the settings the facade
// holds for the amplifier, equaliser, key click and rotor reach it all the same.
TEST_F(Facade, restartGivesTheNewEngineTheCachedDirectSettings)
{
    facade.setAmpEnabled(true);
    facade.setAmpGain(8.0f);
    facade.setAmpCabinet(2);
    facade.setEQMid(3.0f);
    facade.setKeyclickLevel(0.2f);
    facade.setHornRPMSlow(30.0f);
    facade.setDrumAcceleration(20.0f);
    ASSERT_TRUE(facade.restart(44100, 256, "test output"));
    // The restart replaced the engine, so the handle has to be fetched again.
    corvanthe_engine* e = facade.getEngineHandle();
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 1.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_GAIN), 8.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_CABINET), 2.0f);
    // The volume was not set in this test: 5 is the facade's own starting value, handed over like
    // the rest.
    EXPECT_EQ(amp_get_param(AMP_PARAM_VOLUME), 5.0f);
    // The equaliser is read back through the engine handle, unlike the amplifier values above,
    // which need none.
    EXPECT_EQ(audio_engine_get_eq_mid(e), 3.0f);
    EXPECT_FLOAT_EQ(e->modules.tonegen->keyclickGain, 0.2f);
    EXPECT_FLOAT_EQ(e->modules.whirl->hornSlowRpm, 30.0f);
    // The facade passes on the 20 it was given and the engine limits it to 10, so cache and engine
    // may differ here.
    EXPECT_FLOAT_EQ(e->modules.whirl->drumAccelerationS, 10.0f);  // the engine clamps
}

// A configuration file that moves the manuals to other channels: the facade
// follows the engine's map, so every organ control still reaches its
// function, and notes on the new channels play.
TEST_F(Facade, controlsFollowTheChannelsAConfigurationFileGives)
{
    // The file counts channels from 1 while the calls count from 0: channel 5 in the file is
    // channel 4 in a note call, and 7 is 6.
    const std::string path = device.home().tree().write("channels.cfg", "midi.upper.channel=5\nmidi.lower.channel=7\n");
    ASSERT_TRUE(facade.loadConfigFile(juce::File(path)));
    corvanthe_engine* e = facade.getEngineHandle();
    const tonegen_module* t = e->modules.tonegen;
    // The callback applies what the setters queued.
    auto apply = [e] {
        // Room for 256 stereo frames, two floats each.
        std::vector<float> out(2 * 256);
        // The stream is stopped, so the flag is raised by hand around the direct calls, as if the
        // stream were running, and lowered again afterwards.
        e->running.store(true);
        // Repeats until the ring is empty, so the checks do not depend on how many events one
        // callback takes.
        while (ringFill(e) > 0)
            portaudio_callback(nullptr, out.data(), 256, nullptr, 0, e);
        e->running.store(false);
    };
    // Looks a function up by name, so the checks need no ids.
    auto stateOf = [e](const char* function) { return e->modules.state->values[getCCFunctionId(function)]; };

    // Every drawbar fully out: each bus at its loudest setting.
    for (Manual m : { Manual::Upper, Manual::Lower, Manual::Pedal })
        for (int i = 0; i < Engine::numDrawbars(m); ++i)
            facade.setDrawbar(m, i, 0.0f);
    apply();
    // The 21 buses are nine upper drawbars, nine lower and three pedal ones. Index 8 of a bus's
    // gains is its loudest step, which a drawbar value of 0 selects.
    for (int bus = 0; bus < 21; ++bus) {
        SCOPED_TRACE(bus);
        EXPECT_EQ(t->busLevels[bus], t->drawbarGains[bus][8]);
    }
    // A fourth pedal bus exists in the engine, but no drawbar reaches it, so it must stay silent.
    EXPECT_EQ(t->busLevels[21], 0.0f) << "the pedal has three drawbars on the console";

    facade.setPercussion(true);
    facade.setPercussionVolume(Engine::PercVolume::Soft);
    facade.setPercussionDecay(Engine::PercDecay::Fast);
    facade.setPercussionHarmonic(Engine::PercHarm::Second);
    facade.setVibratoUpper(true);
    facade.setVibratoLower(true);
    facade.setVibratoType(3);
    facade.setRotarySpeed(Engine::RotarySpeed::Fast);
    facade.setReverb(0.5f);
    facade.setExpression(0.5f);
    apply();
    EXPECT_EQ(t->percussionEnabled, 1);
    EXPECT_EQ(t->percussionSoft, 1);
    EXPECT_EQ(t->percussionFast, 1);
    EXPECT_EQ(t->percussionBus, t->percussionBusA) << "the second harmonic";
    // Masking with both bits ignores other routing, so the check fails only if one of the two
    // vibrato routes is missing.
    EXPECT_EQ(t->routing & (routeUpperVibrato | routeLowerVibrato), routeUpperVibrato | routeLowerVibrato);
    // Position 3 sends 23 * 3 + 11 = 80, the middle of its band.
    EXPECT_EQ(stateOf("vibrato.knob"), 23 * 3 + 11);
    EXPECT_EQ(e->modules.whirl->preset, 2) << "fast";
    // Half of 127 is 63.5, cut to 63; the same holds for the expression below.
    EXPECT_EQ(stateOf("reverb.mix"), 63);
    EXPECT_EQ(stateOf("swellpedal2"), 63);

    facade.handleNoteOn(4, 60, 100);
    facade.handleNoteOn(0, 62, 100);
    apply();
    // Keys count from note 36: note 60 is key 24, and note 62 would be key 26.
    EXPECT_EQ(t->keyDown[24], 1) << "a note on the upper manual's new channel";
    EXPECT_EQ(t->keyDown[26], 0) << "channel 0 belongs to no manual now";

    // A restart reads the file again, and the facade the channels again.
    ASSERT_TRUE(facade.restart(48000, 256, "test output"));
    facade.stop();
    e = facade.getEngineHandle();
    facade.setDrawbar(Manual::Lower, 8, 0.0f);
    apply();
    EXPECT_EQ(e->modules.tonegen->busLevels[17], e->modules.tonegen->drawbarGains[17][8]);
}

TEST(FacadeErrors, theEnginesOwnMessageWhenTheStreamDoesNotStart)
{
    TestAudioDevice device;
    OutputCapture cap;
    Engine facade;
    // The facade gives the engine's message without the prefix that standard error shows.
    EXPECT_FALSE(facade.initialize(32000, 256, "test output"));
    EXPECT_EQ(facade.getLastError(), juce::String("Invalid sample rate 32000"));
    // The refused creation left no engine, yet a restart may still be tried and reports its own
    // reason, replacing the earlier one.
    EXPECT_FALSE(facade.restart(48000, 63, "test output"));
    EXPECT_EQ(facade.getLastError(), juce::String("Invalid buffer size 63"));
    ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
    // A successful start clears the message, so an old failure is not shown beside a working
    // stream.
    EXPECT_EQ(facade.getLastError(), juce::String());
    facade.stop();
    // Nor does a stream that started and was then stopped on purpose leave a start error in the
    // engine.
    EXPECT_EQ(facade.getEngineHandle()->start_error[0], '\0');
}

TEST(FacadeWithoutEngine, setterUpdatesTheCacheOnly)
{
    OutputCapture cap;
    Engine facade;
    // The starting values before anything is set: drawbars at half, slow rotor, normal percussion
    // volume, full expression.
    EXPECT_EQ(facade.getDrawbar(Manual::Pedal, 0), 0.5f);
    EXPECT_EQ(facade.getRotarySpeed(), Engine::RotarySpeed::Slow);
    EXPECT_EQ(facade.getPercussionVolume(), Engine::PercVolume::Normal);
    EXPECT_EQ(facade.getExpression(), 1.0f);
    facade.setDrawbar(Manual::Pedal, 0, 0.75f);
    facade.setRotarySpeed(Engine::RotarySpeed::Fast);
    facade.setVibratoType(4);
    // The cache clamps with no engine present too: 2 is stored as 1.
    facade.setExpression(2.0f);
    // These calls have an engine to reach only after initialization; here they must return
    // quietly, as the two empty captures at the end confirm.
    facade.setHornRPMSlow(2.0f);
    facade.handleNoteOn(0, 60, 100);
    facade.handleAllNotesOff();
    EXPECT_EQ(facade.getDrawbar(Manual::Pedal, 0), 0.75f);
    EXPECT_EQ(facade.getRotarySpeed(), Engine::RotarySpeed::Fast);
    EXPECT_EQ(facade.getVibratoType(), 4);
    EXPECT_EQ(facade.getExpression(), 1.0f);
    EXPECT_FALSE(facade.isRunning());
    // Without an engine there is nothing to load into, so the call fails whatever the path.
    EXPECT_FALSE(facade.loadConfigFile(juce::File("/")));
    EXPECT_EQ(cap.out.take(), "");
    EXPECT_EQ(cap.err.take(), "");
}

// A created engine whose stream cannot start is silent, and the facade says so.
TEST(FacadeWithoutOutput, initializeFailsWhenTheStreamDoesNotStart)
{
    TestAudioDevice device;
    // ALSA reads this file from the home directory, here the test's own. It points the default
    // device at card 9, which is expected not to exist, so opening the stream fails.
    device.home().tree().write(".asoundrc", "pcm.!default {\n    type hw\n    card 9\n}\n");
    OutputCapture cap;
    Engine facade;
    EXPECT_FALSE(facade.initialize(48000, 256, "missing output"));
    // Unlike a refused format, a stream that cannot start leaves the engine in place; that is why
    // its start error can still be read below.
    EXPECT_NE(facade.getEngineHandle(), nullptr);
    EXPECT_FALSE(facade.isRunning());
    EXPECT_FALSE(facade.getLastError().isEmpty());
    EXPECT_EQ(facade.getLastError(), juce::String(corvanthe_engine_get_start_error(facade.getEngineHandle())));
    EXPECT_FALSE(facade.restart(48000, 256, "missing output"));
    facade.setReverb(0.5f);
    uint32_t word = 0;
    // With no callback running nothing takes the word away. It is also the first word in the ring,
    // so the failed starts left none before it.
    ASSERT_TRUE(ringTake(facade.getEngineHandle(), &word));
    EXPECT_EQ(word, cc(0, 91, 63));
}

// Notes from a second thread while the message thread replaces the engine
// twenty times: engineLock keeps every note away from a destroyed instance
// (the ThreadSanitizer pass runs this too).
TEST(FacadeThreads, notesDuringRestartsRunClean)
{
    TestAudioDevice device;
    OutputCapture cap;
    Engine facade;
    ASSERT_TRUE(facade.initialize(48000, 128, "test output"));
    std::atomic<bool> done { false };
    std::atomic<int> notes { 0 };
    std::thread midi([&] {
        // The loop runs until the restarts are over, so notes may arrive at any point of a
        // replacement. The notes range from 36 to 96 and the programs from 0 to 127.
        for (int i = 0; !done.load(); ++i) {
            facade.handleNoteOn(0, 36 + i % 61, 100);
            facade.handleNoteOff(0, 36 + i % 61);
            facade.handleProgramChange(0, i % 128);
            notes.fetch_add(1);
        }
    });
    int started = 0;
    // Even rounds use 48000 with 128 frames and odd ones 44100 with 256, so each restart changes
    // the format. The last round is 19, an odd one, which is why the rate at the end is 44100.
    for (int i = 0; i < 20; ++i)
        started += facade.restart(i % 2 ? 44100 : 48000, i % 2 ? 256 : 128, "test output") ? 1 : 0;
    // Set before the join, or the note thread would never leave its loop.
    done.store(true);
    midi.join();
    EXPECT_EQ(started, 20);
    // Shows that the note thread really ran; without it the test could pass with no overlap at
    // all.
    EXPECT_GT(notes.load(), 0);
    EXPECT_TRUE(facade.isRunning());
    EXPECT_EQ(facade.getSampleRate(), 44100);
}

}

namespace {

// A timeout of 0 makes poll return at once: 1 if the descriptor has something to read, 0 if not.
bool readable(int fd)
{
    pollfd p { fd, POLLIN, 0 };
    return ::poll(&p, 1, 0) == 1;
}

}  // namespace

// PortAudio ending the running stream on its own: the facade's wake-up turns
// readable for the message loop, the stream no longer runs and is lost with
// its reason, and a start, as the restart of a changed format, brings it
// back.
TEST(FacadeStream, AStreamEndedOnItsOwnIsLostUntilAStart)
{
    TestAudioDevice device;
    OutputCapture cap;
    using Start = std::function<void(Engine&)>;
    // The ways back after a lost stream. A failed assertion inside a lambda leaves only that
    // lambda, so the checks after the call still run.
    const std::pair<const char*, Start> starts[] = {
        { "start", [](Engine& f) { f.start(); } },
        { "restart", [](Engine& f) { ASSERT_TRUE(f.restart(48000, 256, "test output")); } },
        { "restartAudio", [](Engine& f) { ASSERT_TRUE(f.restartAudio()); } },
    };
    for (const auto& [name, startAgain] : starts) {
        SCOPED_TRACE(name);
        // A fresh facade for each way back, so no state of the previous stream carries over.
        Engine facade;
        ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
        // A negative descriptor would mean there is no wake-up, and the readable checks would then
        // tell nothing.
        ASSERT_GE(facade.getStreamEndWake(), 0);
        EXPECT_EQ(facade.checkStream(0.0), Engine::StreamState::delivering);
        EXPECT_FALSE(readable(facade.getStreamEndWake()));

        // Calls the function PortAudio would call when a stream finishes, which spares the test
        // from making a device fail.
        portaudio_finished_callback(facade.getEngineHandle());
        EXPECT_TRUE(readable(facade.getStreamEndWake()));
        // The wake-up stays readable until it is taken, so a message loop that did not take it
        // would be woken again and again.
        facade.takeStreamEndWake();
        EXPECT_FALSE(readable(facade.getStreamEndWake()));
        EXPECT_FALSE(facade.isRunning());
        // Taking the wake-up does not hide the loss: the next check still reports the end, and the
        // facade keeps the reason until a start succeeds.
        EXPECT_EQ(facade.checkStream(1.0), Engine::StreamState::ended);
        EXPECT_TRUE(facade.isStreamLost());
        EXPECT_EQ(facade.getLastError(), "Audio stream ended");

        startAgain(facade);
        EXPECT_TRUE(facade.isRunning());
        EXPECT_FALSE(facade.isStreamLost());
        EXPECT_EQ(facade.checkStream(2.0), Engine::StreamState::delivering);
        EXPECT_EQ(facade.getLastError(), "");
    }
}

// A stream seen stalled is lost while no callback comes, on the caller's
// clock, and found again once they come.
TEST(FacadeStream, AStalledStreamIsLostUntilItsCallbacksCome)
{
    TestAudioDevice device;
    OutputCapture cap;
    Engine facade;
    ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
    // Stopping the real stream keeps its callbacks from raising the count, so the test alone
    // decides when one seems to arrive.
    facade.stop();
    auto* e = facade.getEngineHandle();
    e->running.store(true);  // started, as far as the watch can tell, with no callback coming
    // The first check gives the watch its starting time and callback count; a stall is measured
    // from here.
    EXPECT_EQ(facade.checkStream(0.0), Engine::StreamState::delivering);
    // Reaching the limit exactly is enough: no callback since time 0 makes the stream stalled.
    EXPECT_EQ(facade.checkStream(corvanthe_engine_stall_ms(e)), Engine::StreamState::stalled);
    EXPECT_TRUE(facade.isStreamLost());
    EXPECT_TRUE(facade.isRunning()) << "a stalled stream may come back";
    EXPECT_EQ(facade.getLastError(), "Audio stream stalled");
    // Stands for one callback; a changed count, not the passing of time, is what brings the stream
    // back.
    e->callback_count.fetch_add(1);
    EXPECT_EQ(facade.checkStream(corvanthe_engine_stall_ms(e) + 1.0), Engine::StreamState::delivering);
    EXPECT_FALSE(facade.isStreamLost());
    EXPECT_EQ(facade.getLastError(), "");
    // Puts the flag back before the facade is destroyed, since the stream was in fact stopped.
    e->running.store(false);
}
