/*
 * Drives a MidiRecorder through recording, playback, saving and loading with a clock the tests set
 * by hand, so times can be checked without waiting. Recording tests follow one path: start, move
 * the clock, record, stop, then read the events back or send them through a file. File tests build
 * Standard MIDI Files byte by byte with midiFile and bytes, so that expected ticks, merge order
 * and error reasons can be worked out on paper. Event lists are compared as text that pairs a
 * scaled, rounded time with the message's description. Each test has its own recorders and, where
 * it needs files, its own temporary directory.
 */
#include "midi/MidiRecorder.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

namespace {

// Time in seconds that moves only when a test assigns to now. It starts at 100 rather than 0, so a
// recorder that stored raw clock readings instead of times from the start would fail.
struct Clock {
    double now = 100.0;
    MidiRecorder::Clock get()
    {
        // The function holds a pointer to this object, not a copy of the time, so later changes to
        // now are seen by the recorder. The Clock must therefore stay where it is and outlive the
        // recorder; the tests declare it first, so it is destroyed last.
        return [this] { return now; };
    }
};

// Asks the recorder once for what has come due and unpacks it in buffer order. The call has an
// effect: events handed out are not handed out again, and the call that yields the last one also
// ends playback.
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
    // Before startRecording an event is dropped, not kept for later.
    EXPECT_EQ(recorder.getNumEvents(), 0);
    recorder.startRecording();
    clock.now += 1.5;
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    clock.now += 1.5;
    recorder.recordEvent(juce::MidiMessage::noteOff(1, 60));
    recorder.stopRecording();
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 62, 0.5f));
    // Of four events offered, the two between start and stop remain. The first is at 101.5 - 100 =
    // 1.5 s, and the duration is the time of the last one, 3.0 s.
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
    // The last event was recorded at 3 s, so it is due at 3 / tempo: 1.5 s at double speed, 6 s at
    // half. A tempo of 9 is held to 4, which gives 3 / 4 = 0.75 s. The due times are exact binary
    // fractions, so adding them to the clock brings in no rounding.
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
        // The clock has not moved since startPlayback, yet both events recorded at time 0 are
        // already due.
        const auto first = due(recorder);
        ASSERT_EQ(first.size(), 2u);
        EXPECT_TRUE(first[0].isNoteOn());
        EXPECT_TRUE(first[1].isController());
        clock.now = start + c.beforeDue;
        // The two events handed out at the start do not come again, and playback goes on while the
        // note-off is still waiting.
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
    // Pairs of the tempo asked for and the tempo kept; the range is 0.25 to 4. The cases share one
    // recorder and their order matters: NAN leaves the tempo as it was, so it must follow the case
    // that set 1.5.
    const std::pair<float, float> tempos[] = { { 5.0f, 4.0f }, { 0.1f, 0.25f }, { 1.5f, 1.5f }, { NAN, 1.5f } };
    for (const auto& [asked, kept] : tempos) {
        recorder.setTempo(asked);
        EXPECT_FLOAT_EQ(recorder.getTempo(), kept);
    }
    // Nothing was recorded, so the start has no effect and the position stays at zero.
    recorder.startPlayback();
    EXPECT_FALSE(recorder.isPlaying());
    EXPECT_EQ(recorder.getPlaybackPosition(), 0.0);
}

// A Standard MIDI File made by hand: the header, then each track chunk.
std::string midiFile(int format, int division, const std::vector<std::string>& tracks)
{
    // MIDI files store numbers high byte first. A division of 960, which is 0x03C0, becomes the
    // bytes 03 C0.
    auto be16 = [](int v) { return std::string { static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF) }; };
    auto be32 = [&](size_t v) { return be16(static_cast<int>(v >> 16)) + be16(static_cast<int>(v & 0xFFFF)); };
    // The 6 is the length of the three 16-bit fields that follow. The low byte of the track count
    // lands at offset 11, where the "fewer-tracks.mid" case overwrites it.
    std::string out = "MThd" + be32(6) + be16(format) + be16(static_cast<int>(tracks.size())) + be16(division);
    // Each chunk length is taken from the data as given, so a track whose events are broken still
    // sits in a chunk that fits the file.
    for (const auto& t : tracks)
        out += "MTrk" + be32(t.size()) + t;
    return out;
}

// Builds the string one value at a time, so zero bytes are kept, where a string made from a plain
// literal would end at the first of them.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// A delta time of 0, then the end-of-track meta event with no data. It is added by hand because
// some cases need a track without it.
const std::string endOfTrack = bytes({ 0, 0xFF, 0x2F, 0 });

std::string described(const MidiEventWithTime& e)
{
    // At 960 ticks a beat and 120 beats a minute there are 1920 ticks a second, so the number is
    // the tick in a saved file: 0.25 s prints as 480. Rounding hides tiny floating-point
    // differences.
    std::string s = std::to_string(juce::roundToInt(e.seconds * 1920)) + " " + e.message.getDescription().toStdString();
    if (e.received)
        s += " received";
    // A value prints with six decimals, as in "moved reverb 0.500000"; the expected texts of the
    // marker cases rely on this form.
    if (e.moved)
        s += " moved " + e.moved->elementId.toStdString() + " " + std::to_string(e.moved->value);
    return s;
}

std::vector<std::string> described(const std::vector<MidiEventWithTime>& events)
{
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(described(e));
    return out;
}

// The console's moves and notes in the first track, with the tempo; what
// came in from MIDI inputs in the second, a received controller that moved
// a control marked with it. Loaded back, each is what it was.
TEST(MidiRecorder, SavesTheConsolesTrackAndTheReceivedOneAt960TicksAndLoadsThemBackApart)
{
    TempDir dir;
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.startRecording();
    clock.now += 0.25;
    // The cast picks the overload that takes a velocity from 0 to 127. A plain int would fit that
    // one and the float one equally well, and the call would not compile.
    recorder.recordEvent(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 100));
    recorder.recordEvent(juce::MidiMessage(0xF0, 0x7E, 0xF7));  // system messages stay out of the file
    recorder.recordEvent(juce::MidiMessage::textMetaEvent(1, "take"));
    clock.now += 0.25;
    recorder.recordReceived(juce::MidiMessage::controllerEvent(2, 11, 0), ReceivedMove { "eqHigh", 0.25f });
    recorder.recordReceived(juce::MidiMessage::controllerEvent(2, 20, 64), std::nullopt);  // no mapping took it
    recorder.recordReceived(juce::MidiMessage(0xF0, 0x7E, 0xF7), std::nullopt);
    clock.now += 0.25;
    recorder.recordEvent(juce::MidiMessage::controllerEvent(3, 72, 63));
    recorder.recordReceived(juce::MidiMessage::noteOn(5, 40, (juce::uint8) 90), std::nullopt);
    clock.now += 0.25;
    recorder.recordEvent(juce::MidiMessage::noteOff(2, 64));
    // The received note 40 is still held here, so the stop adds its note-off at 1.0 s, tick 1920.
    // It counts as received too, which keeps it in the second track.
    recorder.stopRecording();  // ends the received note, in its own track

    const juce::File file(dir.file("take.mid"));
    ASSERT_TRUE(recorder.saveToFile(file).wasOk());
    const auto written = readFile(dir.file("take.mid"));
    // Delta times hold seven bits a byte, the top bit meaning that more follow: 83 60 is 3 * 128 +
    // 96 = 480, and 87 40 is 7 * 128 + 64 = 960. Each delta counts from the previous event in the
    // same track, so the received events in between do not show here.
    const auto console = bytes({ 0, 0xFF, 0x03, 17 }) + "Corvanthe console"
                         + bytes({ 0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20,  // 120 beats per minute
                                   0x83, 0x60, 0x91, 64, 100,           // 0.25 s is tick 480
                                   0x87, 0x40, 0xB2, 72, 63,            // tick 1440
                                   0x83, 0x60, 0x81, 64, 0 })
                         + endOfTrack;
    // The marker's length of 15 is one id byte, four letters of "move", four bytes of value and
    // six letters of "eqHigh". It stands at tick 960 with its controller at delta 0 right after
    // it; that closeness is what ties the two together on loading.
    const auto received = bytes({ 0, 0xFF, 0x03, 20 }) + "Corvanthe MIDI input"
                          + bytes({ 0x87, 0x40, 0xFF, 0x7F, 15, 0x7D }) + "move"
                          + bytes({ 0x3E, 0x80, 0, 0 }) + "eqHigh"   // 0.25 as a float
                          + bytes({ 0, 0xB1, 11, 0, 0, 20, 64,       // running status
                                    0x83, 0x60, 0x94, 40, 90,
                                    0x83, 0x60, 0x84, 40, 0 })
                          + endOfTrack;
    // Comparing whole files fixes every byte of the layout, including track names, running status
    // and the order of the tracks.
    EXPECT_EQ(written, midiFile(1, 960, { console, received }));

    MidiRecorder loaded;
    ASSERT_TRUE(loaded.loadFromFile(file).wasOk());
    // Channel messages only, each with what it was in memory.
    std::vector<MidiEventWithTime> kept;
    // The system messages and the text event are still in the recorder's memory, since only saving
    // leaves them out. They must be skipped here for the two lists to match.
    for (const auto& e : recorder.getEvents())
        if (!e.message.isSysEx() && !e.message.isMetaEvent())
            kept.push_back(e);
    EXPECT_EQ(described(loaded.getEvents()), described(kept));
    const auto events = loaded.getEvents();
    // Five recorded channel messages, the release of note 64 and the note-off added by the stop.
    // Index 1 is controller 11, which moved a control; index 2 is controller 20, which did not.
    ASSERT_EQ(events.size(), 7u);
    ASSERT_TRUE(events[1].received && events[1].moved);
    EXPECT_EQ(events[1].moved->elementId, "eqHigh");
    EXPECT_FALSE(events[2].moved) << "the controller no mapping took moves nothing";

    // Saved again, the loaded take is the same file.
    ASSERT_TRUE(loaded.saveToFile(juce::File(dir.file("again.mid"))).wasOk());
    EXPECT_EQ(readFile(dir.file("again.mid")), written);
}

// What a received track's markers move, and what they leave: a marker is
// another program's, or not whole, or for another message, and moves nothing.
TEST(MidiRecorder, AMarkerMovesOnlyTheControllerRightAfterItInTheReceivedTrack)
{
    // Both helpers write the length as one byte, which holds for bodies under 128 bytes. This one
    // includes its delta time; marker does not, so the cases put one in front of it.
    const auto name = [](const std::string& n) { return bytes({ 0, 0xFF, 0x03, static_cast<int>(n.size()) }) + n; };
    const auto marker = [](const std::string& body) {
        return bytes({ 0xFF, 0x7F, static_cast<int>(body.size()) }) + body;
    };
    // The offsets used in the cases come from this layout: id and "move" fill bytes 0 to 4, the
    // value 5 to 8, the name the rest. So substr(5) keeps value and name under another word, and
    // substr(0, 9) leaves a marker with no name.
    const auto move = bytes({ 0x7D }) + "move" + bytes({ 0x3F, 0x00, 0, 0 }) + "reverb";  // 0.5
    const auto cc = bytes({ 0, 0xB1, 91, 64 });
    // Apart from the first, each case breaks one condition: the marker's word, its length, its
    // value, its name, its place directly before the controller at the same tick, or the track's
    // name. A failed marker does not fail the file; the controller still loads. In the "Strings"
    // track it is not even marked as received.
    const struct {
        const char* name;
        std::string trackName;
        std::string events;
        std::string expected;
    } cases[] = {
        { "marked", "Corvanthe MIDI input", bytes({ 0 }) + marker(move) + cc, " received moved reverb 0.500000" },
        { "unmarked", "Corvanthe MIDI input", cc, " received" },
        { "another program's", "Corvanthe MIDI input", bytes({ 0 }) + marker(bytes({ 0x7D }) + "mode" + move.substr(5)) + cc,
          " received" },
        { "cut short", "Corvanthe MIDI input", bytes({ 0 }) + marker(move.substr(0, 9)) + cc, " received" },
        { "not a number", "Corvanthe MIDI input",
          bytes({ 0 }) + marker(bytes({ 0x7D }) + "move" + bytes({ 0x7F, 0xC0, 0, 0 }) + "reverb") + cc, " received" },
        { "a note between", "Corvanthe MIDI input", bytes({ 0 }) + marker(move) + bytes({ 0, 0x91, 60, 1 }) + cc,
          " received" },
        { "a tick later", "Corvanthe MIDI input", bytes({ 0 }) + marker(move) + bytes({ 1, 0xB1, 91, 64 }), " received" },
        { "another track", "Strings", bytes({ 0 }) + marker(move) + cc, "" },
        // Only text names a control: a broken sequence would be decoded as
        // JUCE guesses, a zero byte would end the name early.
        { "a name not UTF-8", "Corvanthe MIDI input", bytes({ 0 }) + marker(move + bytes({ 0xF0 })) + cc, " received" },
        { "a name with a zero", "Corvanthe MIDI input", bytes({ 0 }) + marker(move + bytes({ 0 }) + "x") + cc,
          " received" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MidiEventWithTime> events;
        const auto data = midiFile(1, 960, { name(c.trackName) + c.events + endOfTrack });
        ASSERT_TRUE(MidiRecorder::readMidiFile(juce::MemoryBlock(data.data(), data.size()), events).wasOk());
        ASSERT_FALSE(events.empty());
        // The controller is the last event in each case. Cutting after " Channel 2", which is ten
        // characters, leaves just the received and moved marks to compare.
        const auto last = described(events.back());
        EXPECT_EQ(last.substr(last.find(" Channel 2") + 10), c.expected);
    }
}

TEST(MidiRecorder, LoadingMergesEveryTrackInTimeOrderAtTheFilesDivision)
{
    TempDir dir;
    // Tempo events (here 60 beats per minute) do not count: 480 ticks are half a second.
    const auto conductor = bytes({ 0, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40 }) + endOfTrack;
    // At division 480 a second has 960 ticks, so the note runs from 0.5 s to 1.5 s. The system
    // message has a delta of 0, so dropping it shifts nothing.
    const auto keys = bytes({ 0x83, 0x60, 0x90, 60, 90,     // tick 480: note on
                              0x00, 0xF0, 2, 0x7E, 0xF7,    // a system message, dropped
                              0x87, 0x40, 0x80, 60, 0 })    // tick 1440: note off
                      + endOfTrack;
    const auto controls = bytes({ 0x00, 0xB1, 70, 10,       // tick 0
                                  0x87, 0x40, 0xC1, 5,      // tick 960
                                  0x00, 0x90, 60, 80 })     // struck while it sounds: a note-off goes first
                          + endOfTrack;
    dir.write("three.mid", midiFile(1, 480, { conductor, keys, controls }));

    MidiRecorder recorder;
    ASSERT_TRUE(recorder.loadFromFile(juce::File(dir.file("three.mid"))).wasOk());
    const auto events = recorder.getEvents();
    using M = juce::MidiMessage;
    // The tracks hold five channel messages, but six are expected: the second strike of note 60 at
    // 1.0 s finds it sounding, so loading puts in a note-off. That one goes ahead of the program
    // change at the same time, while the strike stays after it.
    const std::pair<M, double> expected[] = {
        { M::controllerEvent(2, 70, 10), 0.0 },  { M::noteOn(1, 60, (juce::uint8) 90), 0.5 },
        { M::noteOff(1, 60), 1.0 },              { M::programChange(2, 5), 1.0 },
        { M::noteOn(1, 60, (juce::uint8) 80), 1.0 }, { M::noteOff(1, 60), 1.5 },
    };
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].message.getDescription(), expected[i].first.getDescription());
        EXPECT_DOUBLE_EQ(events[i].seconds, expected[i].second);
    }
}

TEST(MidiRecorder, AtOneTickNoteOffsOfEveryTrackComeFirstAndANoteSoundsOnce)
{
    TempDir dir;
    // One track ends its note 60 at tick 96 as the other strikes it again,
    // and a third strikes it at the same tick: it sounds once.
    const auto first = bytes({ 0, 0x90, 60, 90, 0x60, 0x80, 60, 0 }) + endOfTrack;
    const auto second = bytes({ 0x60, 0xB0, 7, 100, 0, 0x90, 60, 80 }) + endOfTrack;
    const auto third = bytes({ 0x60, 0x90, 60, 70 }) + endOfTrack;
    // The track that strikes note 60 again comes before the one that ends it, so simply joining
    // tracks in file order would put the note-off after the new strike and silence it. At division
    // 96 the shared tick, 0x60, is 0.5 s.
    dir.write("two.mid", midiFile(1, 96, { second, first, third }));
    MidiRecorder recorder;
    ASSERT_TRUE(recorder.loadFromFile(juce::File(dir.file("two.mid"))).wasOk());
    std::vector<juce::String> order;
    for (const auto& e : recorder.getEvents())
        order.push_back(e.message.getDescription());
    using M = juce::MidiMessage;
    // Five messages go in and four come out: the third track's strike at velocity 70 is dropped,
    // as the note was already struck at that tick. A strike at a later tick would get a note-off
    // before it instead.
    EXPECT_EQ(order, (std::vector<juce::String> { M::noteOn(1, 60, (juce::uint8) 90).getDescription(),
                                         M::noteOff(1, 60).getDescription(),
                                         M::controllerEvent(1, 7, 100).getDescription(),
                                         M::noteOn(1, 60, (juce::uint8) 80).getDescription() }));
}

// Like described, but in whole milliseconds and without the received and moved marks. A tick at
// 1920 a second is about half a millisecond, so moving an event to its tick does not change the
// printed number in these takes.
std::vector<juce::String> descriptions(const std::vector<MidiEventWithTime>& events)
{
    std::vector<juce::String> out;
    for (const auto& e : events)
        out.push_back(juce::String(juce::roundToInt(e.seconds * 1000)) + " " + e.message.getDescription());
    return out;
}

// A note struck and released within one tick keeps its note-on first, saved
// and loaded; a note ended as it is struck again still ends first.
TEST(MidiRecorder, ANoteStruckAndReleasedWithinOneTickSoundsAndEnds)
{
    using M = juce::MidiMessage;
    TempDir dir;
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.startRecording();
    // Sets the clock from the start of the take instead of adding to it, so steps do not build up
    // rounding. The 100.0 must match Clock's starting value, and calls must go forward in time.
    const auto at = [&](double seconds, const M& m) {
        clock.now = 100.0 + seconds;
        recorder.recordEvent(m);
    };
    at(0.1, M::noteOn(1, 60, (juce::uint8) 100));
    at(0.1002, M::noteOff(1, 60));  // 0.38 of a tick later
    at(0.2, M::noteOn(1, 62, (juce::uint8) 90));
    at(0.3, M::noteOff(1, 62));
    // 0.3 s is tick 576 and 0.3001 s is 576.19, so the release and the new strike share a tick.
    // Here the note-off must stay first, the opposite of note 60 above, whose strike and release
    // both round to tick 192.
    at(0.3001, M::noteOn(1, 62, (juce::uint8) 80));
    at(0.4, M::noteOn(2, 64, (juce::uint8) 70));
    at(0.4, M::controllerEvent(2, 7, 1));
    // Velocity 0 makes this a release. It shares a tick with its strike and the controller between
    // them, and all three must keep their order.
    at(0.4, M::noteOn(2, 64, (juce::uint8) 0));
    at(0.5, M::noteOff(1, 62));
    recorder.stopRecording();
    const std::vector<juce::String> take = {
        "100 " + M::noteOn(1, 60, (juce::uint8) 100).getDescription(), "100 " + M::noteOff(1, 60).getDescription(),
        "200 " + M::noteOn(1, 62, (juce::uint8) 90).getDescription(),  "300 " + M::noteOff(1, 62).getDescription(),
        "300 " + M::noteOn(1, 62, (juce::uint8) 80).getDescription(),  "400 " + M::noteOn(2, 64, (juce::uint8) 70).getDescription(),
        "400 " + M::controllerEvent(2, 7, 1).getDescription(),         "400 " + M::noteOn(2, 64, (juce::uint8) 0).getDescription(),
        "500 " + M::noteOff(1, 62).getDescription(),
    };
    const juce::File file(dir.file("fast.mid"));
    ASSERT_TRUE(recorder.saveToFile(file).wasOk());
    MidiRecorder loaded;
    ASSERT_TRUE(loaded.loadFromFile(file).wasOk());
    EXPECT_EQ(descriptions(loaded.getEvents()), take);

    // Another program's file: a note of no length within its track, and
    // another track ending a note at the tick this one strikes it.
    const auto first = bytes({ 0, 0x90, 60, 90, 0x60, 0x90, 62, 80, 0, 0x80, 62, 0, 0, 0x90, 64, 70 }) + endOfTrack;
    const auto second = bytes({ 0, 0x90, 64, 60, 0x60, 0x80, 64, 0, 0x60, 0x80, 60, 0 }) + endOfTrack;
    dir.write("other.mid", midiFile(1, 96, { first, second }));
    ASSERT_TRUE(loaded.loadFromFile(juce::File(dir.file("other.mid"))).wasOk());
    // The note-off of 64 from the other track moves to the front of the tick, while 62 keeps its
    // own order. Note 64 is left sounding at the end: loading adds no note-off for it, unlike
    // stopping a recording.
    EXPECT_EQ(descriptions(loaded.getEvents()), (std::vector<juce::String> {
        "0 " + M::noteOn(1, 60, (juce::uint8) 90).getDescription(),
        "0 " + M::noteOn(1, 64, (juce::uint8) 60).getDescription(),
        "500 " + M::noteOff(1, 64).getDescription(),
        "500 " + M::noteOn(1, 62, (juce::uint8) 80).getDescription(), "500 " + M::noteOff(1, 62).getDescription(),
        "500 " + M::noteOn(1, 64, (juce::uint8) 70).getDescription(),
        "1000 " + M::noteOff(1, 60).getDescription(),
    }));
}

TEST(MidiRecorder, StoppingATakeEndsEveryNoteStillSounding)
{
    using M = juce::MidiMessage;
    TempDir dir;
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.startRecording();
    recorder.recordEvent(M::noteOn(3, 36, (juce::uint8) 100));
    recorder.recordEvent(M::noteOn(1, 60, (juce::uint8) 100));
    clock.now += 0.5;
    recorder.recordEvent(M::noteOn(1, 62, (juce::uint8) 100));
    recorder.recordEvent(M::noteOff(1, 62));
    // Two strikes without a release between them still get a single note-off at the stop.
    recorder.recordEvent(M::noteOn(1, 60, (juce::uint8) 90));  // struck again, no note-off between
    recorder.recordEvent(M::noteOn(10, 40, (juce::uint8) 90));
    recorder.recordEvent(M::noteOn(10, 40, (juce::uint8) 0));
    clock.now += 1.5;
    recorder.stopRecording();
    clock.now += 1.0;
    recorder.stopRecording();  // a second stop adds nothing
    const auto events = recorder.getEvents();
    // Seven recorded events plus note-offs for the two notes still held. Note 62 was released, and
    // note 40 was ended by its velocity of 0.
    ASSERT_EQ(events.size(), 9u);
    // The added note-offs stand at the time of the first stop, 0.5 + 1.5 = 2.0 s, and run by
    // channel here: channel 1 comes before channel 3 although channel 3 was struck first.
    EXPECT_EQ(descriptions({ events.end() - 2, events.end() }),
              (std::vector<juce::String> { "2000 " + M::noteOff(1, 60).getDescription(),
                                           "2000 " + M::noteOff(3, 36).getDescription() }));
    EXPECT_DOUBLE_EQ(recorder.getDuration(), 2.0);

    ASSERT_TRUE(recorder.saveToFile(juce::File(dir.file("held.mid"))).wasOk());
    MidiRecorder loaded;
    ASSERT_TRUE(loaded.loadFromFile(juce::File(dir.file("held.mid"))).wasOk());
    const auto back = loaded.getEvents();
    ASSERT_FALSE(back.empty());
    // Only the ends of the lists are compared, since loading may put a note-off before the second
    // strike of note 60 and so change the count.
    EXPECT_EQ(descriptions({ back.end() - 2, back.end() }), descriptions({ events.end() - 2, events.end() }));

    // Nothing held: nothing added.
    recorder.startRecording();
    recorder.recordEvent(M::noteOn(1, 60, (juce::uint8) 100));
    recorder.recordEvent(M::noteOff(1, 60));
    recorder.stopRecording();
    // The count is 2 and not 11, which also shows that startRecording discards the previous take.
    EXPECT_EQ(recorder.getNumEvents(), 2);
}

TEST(MidiRecorder, UnusableFilesKeepTheRecording)
{
    TempDir dir;
    Clock clock;
    MidiRecorder recorder(clock.get());
    recorder.startRecording();
    recorder.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    recorder.recordEvent(juce::MidiMessage::noteOff(1, 60));
    recorder.stopRecording();
    // A tempo other than the usual speed, so that a failed load that reset it would be noticed.
    recorder.setTempo(1.5f);

    const auto track = bytes({ 0, 0x90, 60, 90, 0x60, 0x80, 60, 0 }) + endOfTrack;
    const auto good = midiFile(1, 96, { track });
    // Each row gives the contents and the exact reason reported. Tracks are numbered from 1, so
    // the bad second track in "long-meta.mid" is track 2. A division with its top bit set, as in
    // 0xE728, means SMPTE time. A delta time may take four bytes at most, which the five-byte case
    // exceeds even though it does end.
    const struct {
        const char* name;
        std::string contents;
        const char* reason;
    } files[] = {
        { "missing.mid", {}, "no such file" },
        { "text.mid", "not a midi file, just words\n", "not a MIDI file" },
        { "division0.mid", midiFile(1, 0, { track }), "its time division is 0" },
        { "smpte.mid", midiFile(1, 0xE728, { track }), "it counts time in SMPTE frames" },
        { "truncated.mid", good.substr(0, good.size() - 3), "not a MIDI file" },
        { "fewer-tracks.mid", midiFile(1, 96, { track }).replace(11, 1, 1, '\2'), "not a MIDI file" },
        // Past what one delta time can hold once written at 1920 ticks a second.
        { "endless.mid", midiFile(1, 1, { bytes({ 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 1, 0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 0 }) }),
          "it lasts longer than a recording can" },
        // Chunks that fit the file but whose events run past their chunk:
        // a reader that stops there would give a take cut short, or none.
        { "endless-delta.mid", midiFile(1, 96, { bytes({ 0x81, 0x80, 0x80 }) }),
          "track 1 cannot be read to its end: a delta time does not end" },
        { "five-byte-delta.mid", midiFile(1, 96, { bytes({ 0x81, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 90 }) + endOfTrack }),
          "track 1 cannot be read to its end: a delta time does not end" },
        { "long-meta.mid", midiFile(1, 96, { track, bytes({ 0, 0x90, 60, 90, 0, 0xFF, 0x01, 0x40, 'a', 'b' }) }),
          "track 2 cannot be read to its end: an event is longer than its track" },
        { "long-sysex.mid", midiFile(1, 96, { bytes({ 0, 0xF0, 0x10, 0x7E }) + track }),
          "track 1 cannot be read to its end: an event is longer than its track" },
        { "cut-note.mid", midiFile(1, 96, { bytes({ 0, 0x90, 60, 90, 0x60, 0x80, 60 }) }),
          "track 1 cannot be read to its end: an event is longer than its track" },
        { "no-status.mid", midiFile(1, 96, { bytes({ 0, 60, 90 }) + track }),
          "track 1 cannot be read to its end: an event has no status" },
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        // Empty contents mean that the file is not created, which is how the "missing.mid" case
        // works.
        if (!f.contents.empty())
            dir.write(f.name, f.contents);
        const auto result = recorder.loadFromFile(juce::File(dir.file(f.name)));
        EXPECT_TRUE(result.failed());
        EXPECT_EQ(result.getErrorMessage(), juce::String(dir.file(f.name)) + ": " + f.reason);
        // Loading must replace the take only once the whole file has been read. The recorder is
        // shared by all the cases, so damage done by one would also show in those after it.
        ASSERT_EQ(recorder.getNumEvents(), 2);
        EXPECT_TRUE(recorder.getEvents()[0].message.isNoteOn());
        EXPECT_FLOAT_EQ(recorder.getTempo(), 1.5f);
    }

    // Over the 16 MiB cap, even though it begins as a MIDI file.
    {
        juce::File big(dir.file("big.mid"));
        // The stream buffers its writes, and leaving this block destroys it and flushes them. The
        // load below must come after that to see the full size, a little over 20 MiB.
        juce::FileOutputStream out(big);
        ASSERT_TRUE(out.openedOk());
        out.write(good.data(), good.size());
        const std::string filler(1 << 20, '\0');
        for (int i = 0; i < 20; ++i)
            out.write(filler.data(), filler.size());
    }
    const auto result = recorder.loadFromFile(juce::File(dir.file("big.mid")));
    EXPECT_TRUE(result.getErrorMessage().endsWith("larger than 16777216 bytes")) << result.getErrorMessage();
    EXPECT_EQ(recorder.getNumEvents(), 2);
}

TEST(MidiRecorder, NothingToSaveWritesNothing)
{
    TempDir dir;
    // The contents stand for a take saved before. Each failed save below aims at this file, and
    // the last check shows that none of them emptied or replaced it.
    dir.write("earlier.mid", "earlier take");
    Clock clock;
    MidiRecorder empty(clock.get());
    EXPECT_TRUE(empty.saveToFile(juce::File(dir.file("earlier.mid"))).failed());

    MidiRecorder tooLong(clock.get());
    tooLong.startRecording();
    tooLong.recordEvent(juce::MidiMessage::noteOn(1, 60, 0.5f));
    // The note-off lies one second past the longest time a file may hold. Recording does not stop
    // the test from getting there; it is the save that must refuse.
    clock.now += MidiRecorder::maxSeconds + 1.0;
    tooLong.recordEvent(juce::MidiMessage::noteOff(1, 60));
    EXPECT_TRUE(tooLong.saveToFile(juce::File(dir.file("earlier.mid"))).failed());

    MidiRecorder onlySystem(clock.get());
    onlySystem.startRecording();
    // The take is not empty in memory, but system messages are left out of files, so no channel
    // message remains to write and the save fails like that of an empty recorder.
    onlySystem.recordEvent(juce::MidiMessage(0xF0, 0x7E, 0xF7));
    EXPECT_TRUE(onlySystem.saveToFile(juce::File(dir.file("earlier.mid"))).failed());
    EXPECT_EQ(readFile(dir.file("earlier.mid")), "earlier take");
}

} // namespace
