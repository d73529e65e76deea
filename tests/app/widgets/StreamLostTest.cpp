// A stream that dies while a key is held: PortAudio's word that it ended
// reaches the console through the message loop alone, the console says the
// organ is silent in the language it shows, lets go of the key and lights no
// other; Apply with the format unchanged starts the stream again and the
// keys play.
#include "Capture.h"
#include "ManualScheduler.h"
#include "TestAudioDevice.h"
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "LabelFit.h"
#include "MessagePump.h"
#include "PlayedConsole.h"
#include "RecordedBoxes.h"
#include "SoundStatus.h"
#include "StreamWatch.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "engine_host/engine_instance.h"

#include <gtest/gtest.h>

namespace {

struct LostCase {
    const char* language;
    const char* silentStart;
    const char* keyStart;
};

void PrintTo(const LostCase& c, std::ostream* os) { *os << c.language; }

class StreamLost : public PlayedConsole<::testing::TestWithParam<LostCase>> {
protected:
    void SetUp() override
    {
        chooseShippedLanguage(GetParam().language);
        PlayedConsole::SetUp();
    }

    RecordedBoxes boxes;
};

TEST_P(StreamLost, IsSaidAtOnceAndApplyWithTheSameFormatStartsItAgain)
{
    const auto& c = GetParam();
    auto& status = console->getSoundStatus();
    const auto& line = status.getLine();
    ASSERT_FALSE(status.isSilent());

    mouse->press(keyPosition(*console, 0, 60));
    pumpMessages();
    ASSERT_TRUE(isLit(*console, 0, 60));
    // As PortAudio says it on the audio thread of a stream that died.
    portaudio_finished_callback(engine.getEngineHandle());
    pumpMessages();
    ASSERT_TRUE(status.isSilent()) << "no clock moved: the message loop alone told it";
    EXPECT_FALSE(isLit(*console, 0, 60)) << "the key held went with the stream";
    EXPECT_TRUE(line.isVisible());
    const auto silentText = line.getText();
    EXPECT_TRUE(silentText.startsWith(juce::CharPointer_UTF8(c.silentStart))) << silentText;
    EXPECT_TRUE(labelFits(line));
    mouse->release(keyPosition(*console, 0, 60));
    pumpMessages();

    mouse->press(keyPosition(*console, 0, 64));
    pumpMessages();
    EXPECT_FALSE(isLit(*console, 0, 64)) << "a key pressed while the stream is lost";
    EXPECT_TRUE(status.isStandingOut());
    EXPECT_TRUE(line.getText().startsWith(juce::CharPointer_UTF8(c.keyStart))) << line.getText();
    EXPECT_TRUE(labelFits(line));
    mouse->release(keyPosition(*console, 0, 64));
    pumpMessages();
    clock.advance(60000);
    pumpMessages();
    EXPECT_TRUE(status.isSilent()) << "for as long as the stream is lost";

    const int rate = engine.getSampleRate(), buffer = engine.getBufferSize();
    console->showAudioMidiSettings();
    auto& settings = console->getAudioMidiSettings()->getDialog()->getContent();
    settings.getApplyButton().onClick();
    pumpMessages();
    EXPECT_TRUE(boxes.titles().isEmpty()) << boxes.titles().joinIntoString(", ").toStdString();
    ASSERT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.getSampleRate(), rate);
    EXPECT_EQ(engine.getBufferSize(), buffer);
    EXPECT_FALSE(status.isSilent());
    EXPECT_FALSE(line.isVisible());
    clock.advance(5000);
    pumpMessages();
    mouse->press(keyPosition(*console, 0, 60));
    pumpMessages();
    EXPECT_TRUE(isLit(*console, 0, 60)) << "the keys play again";
    mouse->release(keyPosition(*console, 0, 60));
    pumpMessages();
}

INSTANTIATE_TEST_SUITE_P(Languages, StreamLost,
                         ::testing::Values(LostCase { "fr", "Orgue muet : le flux audio", "Touche muette : le flux audio" },
                                           LostCase { "en", "No sound: the audio stream", "This key is silent: the audio stream" }),
                         [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.language); });

// A stream whose callbacks stop: looked at only while a key is down (at
// rest nothing is scheduled), said lost within a second of its last
// callback, looked at while it stays so, and said found when they come again.
TEST(StreamWatchStall, LooksWhileAKeyIsDownAndWhileStalledOnly)
{
    TestAudioDevice device;
    OutputCapture cap;
    CorvantheAudioEngine engine;
    ASSERT_TRUE(engine.initialize(48000, 256, "test output"));
    engine.stop();
    auto* e = engine.getEngineHandle();
    e->running.store(true);  // started, as far as the watch can tell, with no callback coming
    ManualScheduler clock;
    juce::MidiKeyboardState keys;
    StreamWatch watch(engine, clock, { &keys }, [&clock] { return static_cast<double>(clock.getMillisecondCounter()); });
    int changes = 0;
    watch.onChanged = [&] { ++changes; };
    EXPECT_FALSE(watch.check());
    EXPECT_EQ(clock.numPending(), 0u) << "nothing wakes at rest";

    keys.noteOn(1, 60, 1.0f);
    const auto pressed = clock.getMillisecondCounter();
    while (!watch.isLost() && clock.getMillisecondCounter() - pressed < 2000)
        clock.advance(1);
    EXPECT_TRUE(watch.isLost());
    EXPECT_LE(clock.getMillisecondCounter() - pressed, 1000u) << "said within a second";
    EXPECT_EQ(changes, 1);
    keys.noteOff(1, 60, 0.0f);
    EXPECT_GT(clock.numPending(), 0u) << "a stalled stream is looked at to see it come back";

    e->callback_count.fetch_add(1);
    clock.advance(StreamWatch::checkMs);
    EXPECT_FALSE(watch.isLost());
    EXPECT_EQ(changes, 2);
    clock.advance(10 * StreamWatch::checkMs);
    EXPECT_EQ(clock.numPending(), 0u) << "at rest again";
    EXPECT_EQ(changes, 2);
    e->running.store(false);
}

}  // namespace
