#include "midi/MidiRecorder.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

struct Clock {
    double now = 100.0;
    MidiRecorder::Clock get()
    {
        return [this] { return now; };
    }
};

std::vector<juce::MidiMessage> due(MidiRecorder& recorder)
{
    juce::MidiBuffer buffer;
    recorder.getPlaybackEvents(buffer);
    std::vector<juce::MidiMessage> out;
    for (const auto metadata : buffer)
        out.push_back(metadata.getMessage());
    return out;
}

TEST(MidiRecorder, RecordsOnlyWhileRecordingWithTimesFromTheStart)
{
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    EXPECT_EQ(recorder.getNumEvents(), 0);
    recorder.startRecording();
    clock.now += 1.5;
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    clock.now += 1.5;
    recorder.recordEvent(juce::MidiMessage::noteOff(1, 60));
    recorder.stopRecording();
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 62, 0.5f));
    ASSERT_EQ(recorder.getNumEvents(), 2);
    EXPECT_DOUBLE_EQ(recorder.getEvents()[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ(recorder.getDuration(), 3.0);
}

TEST(MidiRecorder, PlaysBackAtTheTempoFactor)
{
    struct Case {
        float tempo;
        double beforeDue, due;
    };
    const Case cases[] = { { 1.0f, 2.99, 3.0 }, { 2.0f, 1.49, 1.5 }, { 0.5f, 5.99, 6.0 }, { 9.0f, 0.74, 0.75 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        Clock clock;
        MidiRecorder recorder(clock.get());
        recorder.startRecording();
        recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
        recorder.recordEvent(juce::MidiMessage::controllerEvent(1, 70, 10));  // same moment, kept in order
        clock.now += 3.0;
        recorder.recordEvent(juce::MidiMessage::noteOff(1, 60));
        recorder.stopRecording();
        recorder.setTempo(c.tempo);

        recorder.startPlayback();
        const double start = clock.now;
        const auto first = due(recorder);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_TRUE(first[0].isNoteOn());
        EXPECT_TRUE(first[1].isController());
        clock.now = start + c.beforeDue;
        EXPECT_TRUE(due(recorder).empty());
        EXPECT_TRUE(recorder.isPlaying());
        clock.now = start + c.due;
        EXPECT_EQ(due(recorder).size(), 1u);
        EXPECT_FALSE(recorder.isPlaying()) << "ended after the last event";
    }
}

TEST(MidiRecorder, TempoStaysInRangeAndEmptyPlaybackDoesNotStart)
{
    MidiRecorder recorder;
    const std::pair<float, float> tempos[] = { { 5.0f, 4.0f }, { 0.1f, 0.25f }, { 1.5f, 1.5f }, { NAN, 1.5f } };
    for (const auto& [asked, kept] : tempos) {
        recorder.setTempo(asked);
        EXPECT_FLOAT_EQ(recorder.getTempo(), kept);
    }
    recorder.startPlayback();
    EXPECT_FALSE(recorder.isPlaying());
    EXPECT_EQ(recorder.getPlaybackPosition(), 0.0);
}

TEST(MidiRecorder, FileKeepsMessagesAndTimes)
{
    TempDir dir;
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.startRecording();
    clock.now += 0.25;
    recorder.recordEvent(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 100));
    clock.now += 0.5;
    recorder.recordEvent(juce::MidiMessage::controllerEvent(3, 72, 63));
    clock.now += 0.25;
    recorder.recordEvent(juce::MidiMessage::noteOff(2, 64));
    recorder.stopRecording();

    const juce::File file(dir.file("take.mid"));
    ASSERT_TRUE(recorder.saveToFile(file));
    MidiRecorder loaded;
    ASSERT_TRUE(loaded.loadFromFile(file));
    const auto events = loaded.getEvents();
    // The tempo event first, then the three, then the end of the track.
    ASSERT_GE(events.size(), 4u);
    EXPECT_TRUE(events[0].message.isTempoMetaEvent());
    EXPECT_NEAR(events[0].message.getTempoSecondsPerQuarterNote(), 0.5, 1e-9);
    EXPECT_TRUE(events[1].message.isNoteOn());
    EXPECT_EQ(events[1].message.getChannel(), 2);
    EXPECT_NEAR(events[1].seconds, 0.25, 1.0 / 1920);
    EXPECT_EQ(events[2].message.getControllerValue(), 63);
    EXPECT_NEAR(events[2].seconds, 0.75, 1.0 / 1920);
    EXPECT_TRUE(events[3].message.isNoteOff());
    EXPECT_NEAR(events[3].seconds, 1.0, 1.0 / 1920);

    // Saved again, a loaded recording keeps only its channel messages (and our tempo).
    ASSERT_TRUE(loaded.saveToFile(file));
    MidiRecorder again;
    ASSERT_TRUE(again.loadFromFile(file));
    int tempoEvents = 0;
    for (const auto& e : again.getEvents())
        tempoEvents += e.message.isTempoMetaEvent() ? 1 : 0;
    EXPECT_EQ(tempoEvents, 1);
}

TEST(MidiRecorder, UnusableFilesKeepTheRecording)
{
    TempDir dir;
    MidiRecorder recorder;
    recorder.startRecording();
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    recorder.stopRecording();

    dir.write("text.mid", "not a midi file");
    // A header with a frame-based time division (negative): no quarter note to count by.
    const unsigned char smpte[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0xE7, 0x28,
                                    'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF, 0x2F, 0 };
    juce::File(dir.file("smpte.mid")).replaceWithData(smpte, sizeof(smpte));
    for (const char* name : { "missing.mid", "text.mid", "smpte.mid" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(recorder.loadFromFile(juce::File(dir.file(name))));
        EXPECT_EQ(recorder.getNumEvents(), 1);
    }
    MidiRecorder empty;
    dir.write("earlier.mid", "earlier take");
    EXPECT_FALSE(empty.saveToFile(juce::File(dir.file("earlier.mid"))));
    EXPECT_EQ(readFile(dir.file("earlier.mid")), "earlier take");
}

} // namespace
