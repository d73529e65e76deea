// A performance recorded on the real console with the engine running on the
// test output, saved, read back by an independent MIDI-file reader, loaded
// into a fresh console and played back at three tempos. What reaches the
// engine is read from its event ring, stamped with the manual clock's time.
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "dialogs/ExpressionToEQLauncher.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiRecorder.h"
#include "midi/RecordWindow.h"
#include "midi/UIKeyboardNoteHandler.h"

#include "ConsoleRig.h"
#include "KilledSave.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "SavedTakes.h"

#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

using M = juce::MidiMessage;
using Engine = CorvantheAudioEngine;

struct Word {
    juce::uint32 time;  // ms since the recording or the playback started
    uint32_t word;
    bool operator==(const Word& o) const { return word == o.word; }
};

// The words put into the engine's ring since the last take. The test thread
// is the only producer; the audio thread only reads the ring.
class RingTap {
public:
    explicit RingTap(Engine& e) : engine(e.getEngineHandle()), position(engine->ring_write.load()) {}
    std::vector<uint32_t> take()
    {
        std::vector<uint32_t> words;
        const auto end = engine->ring_write.load(std::memory_order_acquire);
        for (; position != end; position = (position + 1) & ringMask)
            words.push_back(engine->event_ring[position]);
        return words;
    }

private:
    corvanthe_engine* engine;
    uint64_t position;
};

// Drops the controller words that only repeat the value the engine already
// has (a control moved by its learned value sends it again from its own
// handler); notes all stay.
std::vector<Word> changes(const std::vector<Word>& words)
{
    std::map<uint32_t, uint32_t> last;
    std::vector<Word> kept;
    for (const auto& w : words) {
        if ((w.word & 0xFF) == eventControlChange) {
            const uint32_t key = w.word & 0x00FFFFFF, value = w.word >> 24;
            if (last.count(key) && last[key] == value)
                continue;
            last[key] = value;
        }
        kept.push_back(w);
    }
    return kept;
}

std::string describe(uint32_t word)
{
    unsigned char bytes[3];
    unpackEvent(word, bytes);
    return M(bytes[0], bytes[1], bytes[2]).getDescription().toStdString();
}

// The rig's console, a new one, with its own record window open and its
// expression linked to both equaliser bands, so a played-back expression
// that moved the bands would show.
class Console {
public:
    explicit Console(ConsoleRig& rig) : console(rig.open())
    {
        console.getExpressionToEQ().onSaved({ true, true, 0, 10, 0, 10 });
        console.showRecordPage();
    }
    juce::Slider& slider(const char* id) { return *static_cast<juce::Slider*>(console.getWidgets().findControl(id)->widget); }
    RecordWindow& window() { return *console.getRecordWindow(); }
    RecordPage& page() { return window().getPage(); }
    void click(juce::Button& button)
    {
        button.triggerClick();
        pumpMessages();
    }
    bool anyKeyDown()
    {
        for (int manual = 0; manual < 3; ++manual)
            for (int note = 0; note < 128; ++note)
                if (console.getKeyboardState(manual).isNoteOnForChannels(0xFFFF, note))
                    return true;
        return false;
    }

    RecordedBoxes boxes;
    CorvantheUIComponent& console;
};

struct Step {
    int at;  // ms after REC
    std::function<void(Console&)> play;
    std::vector<M> recorded;
};

void rotary(Console& c, LeslieSwitch3Way::Position p)
{
    c.console.getLeslieSwitch().position = p;
    c.console.getLeslieSwitch().onPositionChanged(p);
}

std::vector<Step> performance()
{
    std::vector<Step> steps = {
        { 100, [](Console& c) { c.console.getKeyboardState(0).noteOn(1, 60, 1.0f); }, { M::noteOn(1, 60, (juce::uint8) 127) } },
        { 300,
          [](Console& c) {
              for (int note : { 48, 52, 55 })
                  c.console.getKeyboardState(1).noteOn(1, note, 1.0f);
          },
          { M::noteOn(2, 48, (juce::uint8) 127), M::noteOn(2, 52, (juce::uint8) 127), M::noteOn(2, 55, (juce::uint8) 127) } },
        { 500, [](Console& c) { c.console.getDrawbar(0, 0).setValue(3, juce::sendNotificationSync); }, { M::controllerEvent(1, 70, 47) } },
        { 550, [](Console& c) { c.console.getDrawbar(1, 2).setValue(5, juce::sendNotificationSync); }, { M::controllerEvent(2, 72, 79) } },
        { 600, [](Console& c) { c.console.getDrawbar(2, 1).setValue(2, juce::sendNotificationSync); }, { M::controllerEvent(3, 71, 31) } },
    };
    // Through all six vibrato positions, ending where the console starts.
    const int vibratoRecorded[] = { 10, 32, 53, 74, 95, 117 };
    for (int i = 0; i < 6; ++i) {
        const int position = (i + 1) % 6;
        steps.push_back({ 700 + 100 * i,
                          [position](Console& c) { c.slider("vibratoType").setValue(position, juce::sendNotificationSync); },
                          { M::controllerEvent(2, 92, vibratoRecorded[position]) } });
    }
    const std::vector<Step> rest = {
        { 1300, [](Console& c) { c.click(*static_cast<juce::Button*>(c.console.getWidgets().findControl("percOnOff")->widget)); },
          { M::controllerEvent(1, 80, 127) } },
        { 1400, [](Console& c) { c.slider("keyclick").setValue(100, juce::sendNotificationSync); }, { M::controllerEvent(2, 80, 100) } },
        { 1500, [](Console& c) { c.slider("expression").setValue(90, juce::sendNotificationSync); }, { M::controllerEvent(2, 11, 90) } },
        { 1600, [](Console& c) { rotary(c, LeslieSwitch3Way::Fast); }, { M::controllerEvent(1, 1, 127) } },
        { 1700, [](Console& c) { rotary(c, LeslieSwitch3Way::Stop); }, { M::controllerEvent(1, 1, 64) } },
        { 1800, [](Console& c) { rotary(c, LeslieSwitch3Way::Slow); }, { M::controllerEvent(1, 1, 0) } },
        { 1900, [](Console& c) { c.console.getKeyboardState(0).noteOff(1, 60, 0.0f); }, { M::noteOff(1, 60) } },
        { 2000,
          [](Console& c) {
              for (int note : { 48, 52, 55 })
                  c.console.getKeyboardState(1).noteOff(1, note, 0.0f);
          },
          { M::noteOff(2, 48), M::noteOff(2, 52), M::noteOff(2, 55) } },
        // Still held when STOP is pressed.
        { 2100, [](Console& c) { c.console.getKeyboardState(2).noteOn(1, 36, 1.0f); }, { M::noteOn(3, 36, (juce::uint8) 127) } },
    };
    steps.insert(steps.end(), rest.begin(), rest.end());
    return steps;
}

// The independent reader's view of a file: one line per event with its
// absolute tick, channel 1..16, number and value.
std::vector<std::string> readWithMido(const juce::File& midi, const TempDir& dir)
{
    const auto script = dir.write("read.py", R"(import sys, mido
f = mido.MidiFile(sys.argv[1])
print("type", f.type, "ticks", f.ticks_per_beat, "tracks", len(f.tracks))
for track in f.tracks:
    t = 0
    for m in track:
        t += m.time
        if m.type == "set_tempo":
            print(t, "tempo", m.tempo)
        elif m.type == "track_name":
            print(t, "track_name", m.name)
        elif m.type in ("note_on", "note_off"):
            print(t, m.type, m.channel + 1, m.note, m.velocity)
        elif m.type == "control_change":
            print(t, "cc", m.channel + 1, m.control, m.value)
        else:
            print(t, m.type)
)");
    // Debian's own interpreter, where python3-mido is installed.
    juce::ChildProcess reader;
    if (!reader.start(juce::StringArray { "/usr/bin/python3", juce::String(script), midi.getFullPathName() }))
        return { "cannot run /usr/bin/python3" };
    const auto text = reader.readAllProcessOutput();
    reader.waitForProcessToFinish(10000);
    std::vector<std::string> lines;
    std::istringstream in(text.toStdString());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string midoLine(int tick, const M& m)
{
    std::ostringstream s;
    s << tick << " ";
    if (m.isController())
        s << "cc " << m.getChannel() << " " << m.getControllerNumber() << " " << m.getControllerValue();
    else
        s << (m.isNoteOn() ? "note_on " : "note_off ") << m.getChannel() << " " << m.getNoteNumber() << " "
          << static_cast<int>(m.getVelocity());
    return s.str();
}

TEST(RecorderOnTheConsole, APerformanceRecordedSavedAndPlayedBackReachesTheEngineAsPlayed)
{
    ConsoleRig rig;
    TempDir dir;
    auto& engine = rig.engine;
    auto& scheduler = rig.clock;
    const auto steps = performance();
    const juce::File file = takeFile(dir, "performance.mid");

    // Recorded on one console.
    std::vector<Word> played;
    {
        Console a(rig);
        RingTap tap(engine);
        a.click(a.page().getRecButton());
        const auto start = scheduler.getMillisecondCounter();
        for (const auto& step : steps) {
            scheduler.advanceTo(start + static_cast<juce::uint32>(step.at));
            step.play(a);
            for (auto w : tap.take())
                played.push_back({ static_cast<juce::uint32>(step.at), w });
        }
        scheduler.advanceTo(start + 2200);
        a.click(a.page().getStopButton());
        EXPECT_TRUE(tap.take().empty()) << "stopping a recording sends nothing";

        std::vector<M> expected;
        for (const auto& step : steps)
            expected.insert(expected.end(), step.recorded.begin(), step.recorded.end());
        expected.push_back(M::noteOff(3, 36));  // the pedal note STOP caught held ends with the take
        const auto events = a.console.getRecorder().getEvents();
        ASSERT_EQ(events.size(), expected.size());
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(events[i].message.getDescription(), expected[i].getDescription()) << i;

        a.page().saveTo(file);
        ASSERT_EQ(a.boxes.shown.size(), 1u);
        EXPECT_EQ(a.boxes.shown[0].box.message, "MIDI file saved successfully!");
    }

    // Read by another program: format 1, the console's track and an empty
    // one of received messages, 960 ticks per quarter note at 120 beats per
    // minute, every event at 1.92 ticks a millisecond.
    std::vector<std::string> expectedLines = { "type 1 ticks 960 tracks 2", "0 track_name Corvanthe console",
                                               "0 tempo 500000" };
    for (const auto& step : steps)
        for (const auto& m : step.recorded)
            expectedLines.push_back(midoLine(juce::roundToInt(step.at * 1.92), m));
    expectedLines.push_back(midoLine(juce::roundToInt(2200 * 1.92), M::noteOff(3, 36)));
    expectedLines.push_back(std::to_string(juce::roundToInt(2200 * 1.92)) + " end_of_track");
    expectedLines.insert(expectedLines.end(), { "0 track_name Corvanthe MIDI input", "0 end_of_track" });
    EXPECT_EQ(readWithMido(file, dir), expectedLines) << "python3-mido missing? scripts/setup installs it";

    // Played back on a fresh console; the last one stopped the engine as it went.
    rig.console.reset();
    engine.start();
    ASSERT_TRUE(engine.isRunning());
    Console b(rig);
    b.page().loadFrom(file);
    ASSERT_EQ(b.boxes.shown.size(), 1u);
    EXPECT_EQ(b.boxes.shown[0].box.message, "MIDI file loaded successfully!");
    const float eqHigh = engine.getEQHigh(), eqMid = engine.getEQMid();

    auto recorded = changes(played);
    // The pedal note STOP caught held, ended where the take ends.
    recorded.push_back({ 2200, packEvent(eventNoteOff, 2, 36, 0) });
    for (const float tempo : { 0.5f, 1.0f, 2.0f }) {
        SCOPED_TRACE(tempo);
        b.page().getTempoSlider().setValue(tempo, juce::sendNotificationSync);
        RingTap tap(engine);
        b.click(b.page().getPlayButton());
        const auto start = scheduler.getMillisecondCounter();
        std::vector<Word> heard;
        while (b.console.getRecorder().isPlaying() && scheduler.getMillisecondCounter() - start < 10000) {
            scheduler.advance(RecordPage::stepMilliseconds);
            for (auto w : tap.take())
                heard.push_back({ scheduler.getMillisecondCounter() - start, w });
        }
        pumpMessages();
        const auto back = changes(heard);
        ASSERT_EQ(back.size(), recorded.size());
        for (size_t i = 0; i < back.size(); ++i) {
            SCOPED_TRACE(describe(recorded[i].word));
            EXPECT_EQ(describe(back[i].word), describe(recorded[i].word));
            const double due = recorded[i].time / tempo;
            EXPECT_GE(back[i].time, due);
            EXPECT_LE(back[i].time, due + RecordPage::stepMilliseconds);
        }
        EXPECT_FALSE(b.anyKeyDown());
        EXPECT_EQ(b.slider("vibratoType").getValue(), 0.0);
        EXPECT_EQ(b.console.getDrawbar(0, 0).getValue(), 3.0);
        EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Slow);
        EXPECT_FLOAT_EQ(engine.getKeyclickLevel(), 100.0f / 127.0f);
        EXPECT_EQ(engine.getEQHigh(), eqHigh) << "the expression came back without the equaliser link";
        EXPECT_EQ(engine.getEQMid(), eqMid);
    }
    // The six vibrato moves were six different engine settings, each matched above.
    std::set<uint32_t> vibratoWords;
    for (const auto& w : recorded)
        if (w.time >= 700 && w.time <= 1200)
            vibratoWords.insert(w.word);
    EXPECT_EQ(vibratoWords.size(), 6u);

    // STOP, and closing the window, in the middle of the chord.
    const auto allNotesOff = [] {
        std::vector<uint32_t> words;
        for (int channel = 0; channel < 16; ++channel)
            words.push_back(packEvent(eventControlChange, channel, 123, 0));
        return words;
    }();
    b.page().getTempoSlider().setValue(1.0, juce::sendNotificationSync);
    for (const bool closeWindow : { false, true }) {
        SCOPED_TRACE(closeWindow ? "window closed" : "STOP");
        b.click(b.page().getPlayButton());
        scheduler.advance(350);
        ASSERT_TRUE(b.anyKeyDown());
        RingTap tap(engine);
        if (closeWindow)
            b.window().closeButtonPressed();
        else
            b.click(b.page().getStopButton());
        pumpMessages();
        EXPECT_FALSE(b.anyKeyDown());
        const auto words = tap.take();
        ASSERT_GE(words.size(), 16u);
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 16), allNotesOff);
        // Then releases only: the keys' own note-offs, and the console's
        // release of every key, which ends every channel's notes again.
        for (size_t i = 16; i < words.size(); ++i) {
            const bool allOff = std::find(allNotesOff.begin(), allNotesOff.end(), words[i]) != allNotesOff.end();
            EXPECT_TRUE((words[i] & 0xFF) == eventNoteOff || allOff) << describe(words[i]);
        }
        EXPECT_FALSE(b.console.getRecorder().isPlaying());
        scheduler.advance(5000);
        EXPECT_TRUE(tap.take().empty()) << "nothing plays on by itself";
    }
    // Opened again: nothing plays by itself either.
    b.console.showRecordPage();
    RingTap tap(engine);
    scheduler.advance(5000);
    EXPECT_TRUE(tap.take().empty());
    EXPECT_EQ(b.page().getStatusLabel().getText(), "READY\nEvents: 25\nDuration: 00:02.20");
}

} // namespace

namespace {

// MIDI from a keyboard into the real console, recorded through its own
// record window: notes struck and released within one tick, keys still held
// at STOP, a learned controller and notes no manual takes. In memory and in
// the saved file each is what arrived (routed notes as played), and every
// note ends; played back, the learned controller moves its control again.
TEST(RecorderOnTheConsole, MidiInputIsSavedAsItCameWithEveryNoteEnded)
{
    ConsoleRig rig;
    TempDir dir;
    auto& engine = rig.engine;
    auto& scheduler = rig.clock;
    RecordedBoxes boxes;
    auto& console = rig.open();
    console.getMidiLearnManager().createMapping("reverb", MidiMessageType::ControlChange, 2, 7);
    const auto deliver = [&](const M& m) {
        // As the MIDI thread would.
        std::thread([&] { console.getMidiInputManager()->handleIncomingMidiMessage(nullptr, m); }).join();
        pumpMessages();
    };
    auto& reverb = *static_cast<juce::Slider*>(console.getWidgets().findControl("reverb")->widget);
    const auto click = [](juce::Button& button) {
        button.triggerClick();
        pumpMessages();
    };

    console.showRecordPage();
    ASSERT_NE(console.getRecordWindow(), nullptr);
    auto& page = console.getRecordWindow()->getPage();
    click(page.getRecButton());
    const auto start = scheduler.getMillisecondCounter();
    const struct {
        int at;
        M sent;
    } played[] = {
        { 100, M::noteOn(1, 60, (juce::uint8) 100) }, { 100, M::noteOff(1, 60) },  // within one tick
        { 100, M::noteOn(1, 64, (juce::uint8) 90) },  { 100, M::noteOn(1, 64, (juce::uint8) 0) },
        { 200, M::controllerEvent(3, 7, 100) },       // learned: the reverb
        { 300, M::noteOn(5, 64, (juce::uint8) 80) },  // no manual plays channel 5
        { 400, M::noteOff(5, 64, (juce::uint8) 40) },
        { 500, M::noteOn(1, 20, (juce::uint8) 70) },  // below the upper manual's notes, held
        { 600, M::noteOn(2, 48, (juce::uint8) 60) },  // held
    };
    for (const auto& p : played) {
        scheduler.advanceTo(start + static_cast<juce::uint32>(p.at));
        deliver(p.sent);
    }
    EXPECT_EQ(reverb.getValue(), 100.0);
    scheduler.advanceTo(start + 700);
    click(page.getStopButton());
    // Let go after STOP: the take has ended them already.
    deliver(M::noteOff(1, 20));
    deliver(M::noteOff(2, 48));

    // Routed notes as played, the rest as received; the notes STOP ends,
    // the console's first.
    const struct {
        int at;
        M message;
        bool received;
    } expected[] = {
        { 100, M::noteOn(1, 60, (juce::uint8) 100), false }, { 100, M::noteOff(1, 60), false },
        { 100, M::noteOn(1, 64, (juce::uint8) 90), false },  { 100, M::noteOff(1, 64), false },
        { 200, M::controllerEvent(3, 7, 100), true },        { 300, M::noteOn(5, 64, (juce::uint8) 80), true },
        { 400, M::noteOff(5, 64, (juce::uint8) 40), true },  { 500, M::noteOn(1, 20, (juce::uint8) 70), true },
        { 600, M::noteOn(2, 48, (juce::uint8) 60), false },  { 700, M::noteOff(2, 48), false },
        { 700, M::noteOff(1, 20), true },
    };
    const auto events = console.getRecorder().getEvents();
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].message.getDescription(), expected[i].message.getDescription());
        EXPECT_NEAR(events[i].seconds, expected[i].at / 1000.0, 1e-9);
        EXPECT_EQ(events[i].received, expected[i].received);
    }

    const auto file = takeFile(dir, "midi-input.mid");
    page.saveTo(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message, "MIDI file saved successfully!");
    // Each note in one track with its end: merged or track by track, a
    // reader hears it once, and the learned controller has its marker.
    std::vector<std::string> lines = { "type 1 ticks 960 tracks 2" };
    for (const bool received : { false, true }) {
        lines.push_back(received ? "0 track_name Corvanthe MIDI input" : "0 track_name Corvanthe console");
        if (!received)
            lines.push_back("0 tempo 500000");
        for (const auto& e : expected)
            if (e.received == received) {
                const int tick = juce::roundToInt(e.at * 1.92);
                if (e.message.isController())
                    lines.push_back(std::to_string(tick) + " sequencer_specific");
                lines.push_back(midoLine(tick, e.message));
            }
        lines.push_back(std::to_string(juce::roundToInt(700 * 1.92)) + " end_of_track");
    }
    EXPECT_EQ(readWithMido(file, dir), lines);
    boxes.clear();

    // Loaded again, the take is the one recorded; played back, the learned
    // controller moves the reverb again and nothing stays held.
    page.loadFrom(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message, "MIDI file loaded successfully!");
    const auto loaded = console.getRecorder().getEvents();
    ASSERT_EQ(loaded.size(), events.size());
    for (size_t i = 0; i < loaded.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].message.getDescription(), events[i].message.getDescription());
        EXPECT_EQ(loaded[i].received, events[i].received);
        EXPECT_EQ(loaded[i].moved.has_value(), events[i].moved.has_value());
    }
    reverb.setValue(10.0, juce::sendNotificationSync);
    click(page.getPlayButton());
    while (console.getRecorder().isPlaying() && scheduler.getMillisecondCounter() - start < 10000) {
        scheduler.advance(RecordPage::stepMilliseconds);
        pumpMessages();
    }
    pumpMessages();
    EXPECT_EQ(reverb.getValue(), 100.0);
    EXPECT_FLOAT_EQ(engine.getReverb(), 100.0f / 127.0f);
    for (int manual = 0; manual < 3; ++manual)
        for (int note = 0; note < 128; ++note)
            EXPECT_FALSE(console.getKeyboardState(manual).isNoteOnForChannels(0xFFFF, note)) << manual << " " << note;
}

} // namespace

namespace {

// The organ killed while it saved into the user's folder (a take, a
// rotary-speaker preset, a bank export): the temporary file each save left
// is gone once the organ has started again; the user's files stay, at every
// start, whatever their names.
TEST(RecorderOnTheConsole, ASaveKilledMidwayLeavesNothingAfterTheNextStart)
{
    ConsoleRig rig(ConsoleRig::Stream::unopened);
    const auto folder = RecordPage::takesFolder();
    ASSERT_TRUE(folder.getFullPathName().startsWith(juce::String(rig.device.home().home()))) << "a temporary HOME";
    ASSERT_TRUE(folder.createDirectory().wasOk());
    rig.open();
    const juce::StringArray saves { "take-1.mid", "rot-1.les", "bank-1.pres" };
    const auto temporariesOf = [&](const juce::String& save) {
        return folder.findChildFiles(juce::File::findFiles, false, "." + save + ".??????");
    };
    for (const auto& save : saves) {
        ASSERT_TRUE(killDuringSave(folder.getChildFile(save))) << save;
        ASSERT_EQ(temporariesOf(save).size(), 1) << save;
    }
    // Kept before the next start, so a temporary file that is still there is the kill's.
    const juce::StringArray kept { "take-1.mid", "take-2.mid", ".notes.txt.Ab12Cd", ".take-0.mid.backup",
                                   ".Bach.mid.Fugue1", ".rot-2.les.QX09ab", ".bank-2.pres.zz00ZZ", ".x.mid.000000" };
    const auto keptSaves = [&] {
        for (const auto& save : saves)
            for (const auto& file : temporariesOf(save))
                if (!kept.contains(file.getFileName()))
                    return true;
        return false;
    };
    for (int start = 1; start <= 10; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        if (start == 1) {
            for (const auto& name : kept)
                ASSERT_TRUE(folder.getChildFile(name).replaceWithText("kept"));
        }
        rig.open();
        EXPECT_FALSE(keptSaves()) << "a killed save's temporary file is left";
        for (const auto& name : kept)
            EXPECT_EQ(folder.getChildFile(name).loadFileAsString(), "kept") << name;
    }
}

} // namespace

namespace {

// A key that two sources hold at once sounds from the first press to the
// last release; the take holds it so, one note on the manual's channel, in
// memory and in the saved file as another program reads it.
TEST(RecorderOnTheConsole, AKeyTwoSourcesHoldIsSavedAsOneNoteAsLongAsItSounded)
{
    ConsoleRig rig;
    TempDir dir;
    auto& scheduler = rig.clock;
    RecordedBoxes boxes;
    auto& console = rig.open();
    const auto keyboard = [&](const char* device, const M& m) {
        return [&console, device, m] {
            // As the MIDI thread would.
            std::thread([&] { console.getMidiInputManager()->processIncoming(device, m); }).join();
        };
    };
    const auto mouse = [&console](bool down) {
        return [&console, down] {
            if (down)
                console.getKeyboardState(0).noteOn(UIKeyboardNoteHandler::mouseChannel, 60, 1.0f);
            else
                console.getKeyboardState(0).noteOff(UIKeyboardNoteHandler::mouseChannel, 60, 0.0f);
        };
    };
    const struct {
        const char* name;
        std::vector<std::pair<int, std::function<void()>>> steps;
    } cases[] = {
        { "two-keyboards",
          { { 0, keyboard("Keyboard 1", M::noteOn(1, 60, (juce::uint8) 100)) },
            { 500, keyboard("Keyboard 2", M::noteOn(1, 60, (juce::uint8) 90)) },
            { 1000, keyboard("Keyboard 1", M::noteOff(1, 60)) },
            { 2000, keyboard("Keyboard 2", M::noteOff(1, 60)) } } },
        { "keyboard-and-mouse",
          { { 0, keyboard("Keyboard 1", M::noteOn(1, 60, (juce::uint8) 100)) },
            { 500, mouse(true) },
            { 1000, keyboard("Keyboard 1", M::noteOff(1, 60)) },
            { 2000, mouse(false) } } },
    };
    console.showRecordPage();
    auto& page = console.getRecordWindow()->getPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page.getRecButton().triggerClick();
        pumpMessages();
        const auto start = scheduler.getMillisecondCounter();
        for (const auto& [at, play] : c.steps) {
            scheduler.advanceTo(start + static_cast<juce::uint32>(at));
            play();
            pumpMessages();
        }
        scheduler.advanceTo(start + 2500);
        page.getStopButton().triggerClick();
        pumpMessages();

        const auto events = console.getRecorder().getEvents();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].message.getDescription(), M::noteOn(1, 60, (juce::uint8) 100).getDescription());
        EXPECT_NEAR(events[0].seconds, 0.0, 1e-9);
        EXPECT_EQ(events[1].message.getDescription(), M::noteOff(1, 60).getDescription());
        EXPECT_NEAR(events[1].seconds, 2.0, 1e-9);

        const auto file = takeFile(dir, (juce::String("held-by-") + c.name + ".mid").toRawUTF8());
        boxes.clear();
        page.saveTo(file);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.message, "MIDI file saved successfully!");
        EXPECT_EQ(readWithMido(file, dir),
                  (std::vector<std::string> { "type 1 ticks 960 tracks 2", "0 track_name Corvanthe console",
                                              "0 tempo 500000", "0 note_on 1 60 100", "3840 note_off 1 60 0",
                                              "3840 end_of_track", "0 track_name Corvanthe MIDI input",
                                              "0 end_of_track" }));
    }
}

} // namespace

namespace {

// A controller learned on the channel and number of one of the console's own
// recorded moves (the key click's): recorded as it came in, it plays back as
// the control it moved, and the key click's own move as the key click.
TEST(RecorderOnTheConsole, ALearnedControllerOnAConsoleNumberPlaysBackAsWhatItMoved)
{
    ConsoleRig rig;
    auto& engine = rig.engine;
    auto& scheduler = rig.clock;
    RecordedBoxes boxes;
    auto& console = rig.open();
    // Channel 2, controller 80.
    console.getMidiLearnManager().createMapping("reverb", MidiMessageType::ControlChange, 1, 80);
    auto& reverb = *static_cast<juce::Slider*>(console.getWidgets().findControl("reverb")->widget);
    auto& keyclick = *static_cast<juce::Slider*>(console.getWidgets().findControl("keyclick")->widget);
    const auto learnedMove = M::controllerEvent(2, 80, 100);

    console.showRecordPage();
    auto& page = console.getRecordWindow()->getPage();
    page.getRecButton().triggerClick();
    pumpMessages();
    const auto start = scheduler.getMillisecondCounter();
    scheduler.advanceTo(start + 100);
    std::thread([&] { console.getMidiInputManager()->handleIncomingMidiMessage(nullptr, learnedMove); }).join();
    pumpMessages();
    ASSERT_EQ(reverb.getValue(), 100.0);
    scheduler.advanceTo(start + 200);
    keyclick.setValue(30, juce::sendNotificationSync);
    scheduler.advanceTo(start + 300);
    page.getStopButton().triggerClick();
    pumpMessages();

    const auto events = console.getRecorder().getEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message.getDescription(), learnedMove.getDescription()) << "recorded as it came";
    EXPECT_EQ(events[1].message.getDescription(), M::controllerEvent(2, 80, 30).getDescription()) << "the key click's";

    reverb.setValue(10, juce::sendNotificationSync);
    keyclick.setValue(0, juce::sendNotificationSync);
    page.getPlayButton().triggerClick();
    pumpMessages();
    ASSERT_TRUE(console.getRecorder().isPlaying());
    while (console.getRecorder().isPlaying() && scheduler.getMillisecondCounter() - start < 10000) {
        scheduler.advance(RecordPage::stepMilliseconds);
        pumpMessages();
    }
    pumpMessages();
    EXPECT_EQ(reverb.getValue(), 100.0);
    EXPECT_FLOAT_EQ(engine.getReverb(), 100.0f / 127.0f);
    EXPECT_EQ(keyclick.getValue(), 30.0);
    EXPECT_FLOAT_EQ(engine.getKeyclickLevel(), 30.0f / 127.0f);
}

} // namespace
