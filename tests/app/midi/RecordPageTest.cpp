// The recorder page on a real recorder and a real (stopped) engine, whose
// event ring shows the all-notes-off; the console's side is the three
// callbacks, logged with the manual clock's time.
#include "midi/RecordWindow.h"

#include "Capture.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "RingWords.h"
#include "TestAudioDevice.h"

#include "engine_host/engine_instance.h"
#include "engine_host/ring.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

namespace {

using M = juce::MidiMessage;

// One callback the page made, as text, with the manual clock's time when it came, so a test can
// check both the order of the calls and when they fell.
struct Call {
    juce::uint32 time;
    std::string what;
};

// Holds the parts a page works on apart from the page itself, so a test can destroy the page or
// build a second one while the recorder, the engine and the log of calls stay. Times come from the
// scheduler, which moves when a test advances it.
class Page : public testing::Test {
protected:
    Page()
    {
        EXPECT_TRUE(engine.initialize(48000, 256, {}));
        engine.stop();  // the words stay in the ring
        // Whatever starting and stopping the engine put in the ring is thrown away here, so the
        // first drain() in a test shows just the words that test caused.
        drain();
        // The recorder wants seconds and the scheduler counts milliseconds. With one clock behind
        // both, a single advance() moves the recording's timestamps and the playback alike.
        recorder.setClock([this] { return scheduler.getMillisecondCounter() / 1000.0; });
        page = makePage();
        // Drops what was printed while the fixture was built, so that lines() begins with the
        // test's own output.
        out.take();
    }

    // The callbacks capture the fixture and not the page, so a second page made here logs into the
    // same calls as the first.
    std::unique_ptr<RecordPage> makePage()
    {
        auto p = std::make_unique<RecordPage>(recorder, engine, scheduler);
        p->onControl = [this](const juce::String& id, float v) {
            // Four fixed decimals turn the float into text that can be compared exactly, such as
            // "1.0000" for a controller value of 127.
            log("control " + id.toStdString() + " " + juce::String(v, 4).toStdString());
        };
        // The channel counts from 0 here, while juce::MidiMessage counts from 1: a note recorded
        // on channel 2 is logged as "note 1". A release comes as velocity 0.
        p->onNote = [this](int ch, int note, int vel) {
            log("note " + std::to_string(ch) + " " + std::to_string(note) + " " + std::to_string(vel));
        };
        p->onAllNotesReleased = [this] { log("all released"); };
        return p;
    }
    void log(const std::string& what) { calls.push_back({ scheduler.getMillisecondCounter(), what }); }
    std::vector<std::string> callNames() const
    {
        std::vector<std::string> names;
        for (const auto& c : calls)
            names.push_back(c.what);
        return names;
    }
    // Takes the words out of the ring, so a second call with nothing sent in between gives an
    // empty list. Tests use that to show that nothing was sent.
    std::vector<uint32_t> drain() { return drainRing(engine.getEngineHandle()); }
    // Events at the given times after REC, then STOP.
    void record(const std::vector<std::pair<int, M>>& timed)
    {
        page->getRecButton().triggerClick();
        pumpMessages();
        // The times given count from REC, but advance() takes a step, so the last time is kept and
        // subtracted: events at 300 and 450 advance by 300 and then 150. The list must therefore
        // be in time order. STOP follows at the time of the last event.
        int at = 0;
        for (const auto& [ms, message] : timed) {
            scheduler.advance(ms - at);
            at = ms;
            recorder.recordEvent(message);
        }
        page->getStopButton().triggerClick();
        pumpMessages();
    }
    // The printed lines since the last call, for take() empties the capture. Empty lines and those
    // that begin with a bracket are left out, so a test compares the recorder page's own messages.
    std::vector<std::string> lines()
    {
        std::vector<std::string> result;
        std::istringstream in(out.take());
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '[')
                result.push_back(line);
        return result;
    }
    // The names a chooser's list shows once it has read at least numFiles:
    // it reads the folder on a thread of its own.
    static juce::StringArray listedBy(juce::FileListComponent& list, int numFiles)
    {
        auto& contents = list.directoryContentsList;
        // The chooser reads the folder on a thread of its own.
        pumpMessagesUntil([&] { return !contents.isStillLoading() && contents.getNumFiles() >= numFiles; });
        juce::StringArray listed;
        // Kept in the list's own order, so an index into the result is also the row to select.
        for (int i = 0; i < contents.getNumFiles(); ++i)
            listed.add(contents.getFile(i).getFileName());
        return listed;
    }
    // The texts of the enabled buttons in a fixed order, with a space after each. One comparison
    // thus checks the disabled buttons too, since a button wrongly enabled would add its text.
    std::string enabled()
    {
        std::string s;
        for (auto* b : { &page->getRecButton(), &page->getStopButton(), &page->getPlayButton(), &page->getClearButton(),
                         &page->getSaveButton(), &page->getLoadButton() })
            s += b->isEnabled() ? b->getButtonText().toStdString() + " " : "";
        return s;
    }

    TestAudioDevice audio;
    CorvantheAudioEngine engine;
    ManualScheduler scheduler;
    MidiRecorder recorder;
    RecordedBoxes boxes;
    TempDir dir;
    std::vector<Call> calls;
    // Captures file descriptor 1, the standard output, where the page reports what it plays, saves
    // and loads.
    FdCapture out { 1 };
    // Declared last so that it is destroyed first: the page was given the recorder, the engine and
    // the scheduler, and its callbacks write to calls, so those must outlive it.
    std::unique_ptr<RecordPage> page;
};

TEST_F(Page, StatusAndButtonsFollowTheRecorder)
{
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 0\nDuration: 00:00.00");
    // Clear is enabled with nothing recorded, while PLAY and "Save MIDI..." wait for events.
    // Compare the list after STOP below.
    EXPECT_EQ(enabled(), "REC Clear Load MIDI... ");
    page->getRecButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(page->getStatusLabel().getText(), "RECORDING...\nEvents: 0\nDuration: 00:00.00");
    EXPECT_EQ(enabled(), "STOP ");
    EXPECT_EQ(page->getRecButton().findColour(juce::TextButton::buttonColourId), juce::Colours::darkred);
    // 500 and 755 ms put the note-off at 1255 ms, which reads as 01.25 because the label cuts the
    // third decimal.
    scheduler.advance(500);
    recorder.recordEvent(M::noteOn(1, 60, (juce::uint8) 100));
    scheduler.advance(755);
    recorder.recordEvent(M::noteOff(1, 60));
    // No button is pressed here: the extra 10 ms let one of the page's timed steps run, and that
    // step brings the label up to date.
    scheduler.advance(10);
    EXPECT_EQ(page->getStatusLabel().getText(), "RECORDING...\nEvents: 2\nDuration: 00:01.25") << "the steps show it";
    page->getStopButton().triggerClick();
    pumpMessages();
    // STOP came at 1265 ms, yet the duration stays at 01.25: it ends with the last event and not
    // with the press.
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 2\nDuration: 00:01.25");
    EXPECT_EQ(enabled(), "REC PLAY Clear Save MIDI... Load MIDI... ");
    EXPECT_EQ(page->getRecButton().findColour(juce::TextButton::buttonColourId), juce::Colours::red);
    EXPECT_TRUE(drain().empty()) << "stopping a recording sends no all-notes-off";

    page->getPlayButton().triggerClick();
    pumpMessages();
    // The first event is due 500 ms into the take, so the starting line stands alone at this
    // point.
    EXPECT_EQ(lines(), std::vector<std::string> { "Starting playback with 2 events" });
    EXPECT_EQ(page->getStatusLabel().getText(), "PLAYING...\nEvents: 2\nDuration: 00:01.25");
    EXPECT_EQ(enabled(), "STOP ");
}

TEST(RecordPageText, DurationsAreTruncatedMinutesSecondsAndHundredths)
{
    // 59.999 must not round up to a full minute, and 7200 s shows 120 minutes because there is no
    // hours field. Negative and NaN input show zero. 1e12 s is 16666666666 whole minutes and 40 s,
    // more minutes than a 32-bit integer holds.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "Duration: 00:00.00" },    { 75.5, "Duration: 01:15.50" },   { 59.999, "Duration: 00:59.99" },
        { 7200.0, "Duration: 120:00.00" }, { -3.0, "Duration: 00:00.00" }, { NAN, "Duration: 00:00.00" },
        { 1e12, "Duration: 16666666666:40.00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(RecordPage::formatDuration(seconds), text) << seconds;
}

TEST_F(Page, TempoLabelShowsTheRoundedPercentageAndLoadingResetsIt)
{
    // 1.15 and 2.05 have no exact binary form, and 100 times either comes out just under the whole
    // number. Cutting the fraction would show 114% and 204%, so these two cases tell rounding from
    // truncation.
    const std::pair<double, const char*> cases[] = {
        { 1.5, "Tempo: 150%" }, { 1.15, "Tempo: 115%" }, { 2.05, "Tempo: 205%" }, { 0.25, "Tempo: 25%" }, { 4.0, "Tempo: 400%" }
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        page->getTempoSlider().setValue(value, juce::sendNotificationSync);
        EXPECT_EQ(page->getTempoLabel().getText(), text);
        EXPECT_NEAR(recorder.getTempo(), value, 1e-6);
    }
    record({ { 100, M::noteOn(1, 60, (juce::uint8) 100) } });
    const juce::File file(dir.file("take.mid"));
    // Saved through the recorder and not the page, so the file is there without a message box.
    ASSERT_TRUE(recorder.saveToFile(file).wasOk());

    // The tempo is still 4.0 from the last case above, which is what the failed load has to leave
    // alone.
    page->loadFrom(juce::File(dir.file("missing.mid")));
    EXPECT_EQ(page->getTempoLabel().getText(), "Tempo: 400%") << "a failed load keeps the tempo";
    page->loadFrom(file);
    EXPECT_EQ(page->getTempoLabel().getText(), "Tempo: 100%");
    // The label, the slider and the recorder each show or hold the tempo, so all three are
    // checked: a reset that missed the recorder would play at 400% under a label of 100%.
    EXPECT_EQ(page->getTempoSlider().getValue(), 1.0);
    EXPECT_EQ(recorder.getTempo(), 1.0f);
}

TEST_F(Page, PlaybackDeliversEachEventAtItsScaledTime)
{
    // Events come in pairs at equal times, so that two fall due in the same step. The last pair
    // covers both ways of releasing a note: a real note-off and a note-on with velocity 0.
    const std::vector<std::pair<int, M>> take = {
        { 0, M::controllerEvent(1, 72, 127) },
        { 0, M::controllerEvent(2, 92, 95) },
        { 300, M::noteOn(2, 60, (juce::uint8) 100) },
        { 300, M::noteOn(2, 64, (juce::uint8) 90) },
        { 450, M::controllerEvent(5, 70, 127) },  // logged and counted, drives nothing
        { 450, M::programChange(1, 3) },          // counted only
        { 800, M::noteOff(2, 60) },
        { 800, M::noteOn(2, 64, (juce::uint8) 0) },  // a note-off too
    };
    record(take);
    const std::vector<std::string> expected = {
        "control upperDrawbar2 1.0000", "control vibratoType 0.9000", "note 1 60 100", "note 1 64 90",
        "note 1 60 0", "note 1 64 0",
    };
    // The controls, the notes and the event each was recorded with.
    const size_t source[] = { 0, 1, 2, 3, 6, 7 };
    // At half tempo the last event, recorded at 800 ms, is due at 1600 ms, so advancing by 2000
    // reaches the end at each of the three tempos.
    for (const float tempo : { 1.0f, 2.0f, 0.5f }) {
        SCOPED_TRACE(tempo);
        calls.clear();
        page->getTempoSlider().setValue(tempo, juce::sendNotificationSync);
        out.take();
        page->getPlayButton().triggerClick();
        pumpMessages();
        const juce::uint32 start = scheduler.getMillisecondCounter();
        scheduler.advance(2000);
        // Fatal because the loop below uses the call's index to look into source, which has six
        // entries: an extra call would read past its end.
        ASSERT_EQ(callNames(), expected);
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(calls[i].what);
            // Tempo divides the recorded time: the notes at 300 ms are due at 150 ms at tempo 2
            // and at 600 ms at tempo 0.5. An event may be late by up to one step but never early.
            const double due = take[source[i]].first / tempo;
            EXPECT_GE(calls[i].time - start, due);
            EXPECT_LE(calls[i].time - start, due + RecordPage::stepMilliseconds);
        }
        EXPECT_FALSE(recorder.isPlaying());
        EXPECT_TRUE(drain().empty()) << "a playback that ends sends no all-notes-off";
        // Read once and kept, since lines() empties the capture. The starting line is checked
        // apart from those of the steps that follow.
        const auto said = lines();
        const std::vector<std::string> fromSecondEvent(said.begin() + 1, said.end());
        EXPECT_EQ(said.front(), "Starting playback with 8 events");
        // One "Played" line closes each step that had events due. The step at 450 ms counts two
        // but names one, because the program change has no line of its own. Channels are printed
        // as recorded, from 1, unlike in the onNote calls.
        EXPECT_EQ(fromSecondEvent, (std::vector<std::string> {
                                       "Playing CC: ch=1 cc=72 val=127", "Playing CC: ch=2 cc=92 val=95",
                                       "Played 2 events this cycle", "Playing NoteOn: ch=2 note=60 vel=100",
                                       "Playing NoteOn: ch=2 note=64 vel=90", "Played 2 events this cycle",
                                       "Playing CC: ch=5 cc=70 val=127", "Played 2 events this cycle",
                                       "Playing NoteOff: ch=2 note=60", "Playing NoteOff: ch=2 note=64",
                                       "Played 2 events this cycle" }));
        EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 8\nDuration: 00:00.80");
    }
}

TEST_F(Page, AtItsEndPlaybackReleasesTheNotesItStillHolds)
{
    // Notes 60 and 36 have no note-off in the take, while 64 has one. Two channels are used so
    // that the release must remember the channel as well as the note.
    record({ { 0, M::noteOn(1, 60, (juce::uint8) 100) },
             { 0, M::noteOn(3, 36, (juce::uint8) 100) },
             { 200, M::noteOn(1, 64, (juce::uint8) 100) },
             { 400, M::noteOff(1, 64) } });  // STOP pressed on a held chord
    page->getPlayButton().triggerClick();
    scheduler.advance(1000);
    EXPECT_EQ(callNames(), (std::vector<std::string> { "note 0 60 100", "note 2 36 100", "note 0 64 100", "note 0 64 0",
                                                       "note 0 60 0", "note 2 36 0" }));
    // calls[3] is the take's own last event, the note-off of 64 at 400 ms. The two added releases
    // carry the same time, so no held note sounds for a step longer.
    EXPECT_EQ(calls.back().time, calls[3].time) << "released in the step that ended playback";
    // The leftover notes are released one by one through onNote. The all-notes-off words belong to
    // a playback that is cut short.
    EXPECT_TRUE(drain().empty());
}

TEST_F(Page, StopAndClosingTheWindowMidPlaybackReleaseEverything)
{
    // The note-off lies at 5000 ms, so after 100 ms of playback note 60 is surely held.
    record({ { 0, M::noteOn(1, 60, (juce::uint8) 100) }, { 5000, M::noteOff(1, 60) } });
    // Controller 123 is All Notes Off in MIDI. The expected words hold one for each of the 16
    // channels, in order, not just for the channel that played.
    const auto allNotesOff = [] {
        std::vector<uint32_t> words;
        for (int channel = 0; channel < 16; ++channel)
            words.push_back(packEvent(eventControlChange, channel, 123, 0));
        return words;
    }();

    page->getPlayButton().triggerClick();
    scheduler.advance(100);
    page->getStopButton().triggerClick();
    pumpMessages();
    // A stop gives a single call for everything held and no "note 0 60 0", unlike a playback that
    // reaches its end.
    EXPECT_EQ(callNames(), (std::vector<std::string> { "note 0 60 100", "all released" }));
    EXPECT_EQ(drain(), allNotesOff);
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 2\nDuration: 00:05.00");

    calls.clear();
    // A second page on the same recorder, while the fixture's own page still exists. The note is
    // expected once below, so the idle page must not deliver the events as well.
    auto window = std::make_unique<RecordWindow>(makePage());
    int closed = 0;
    window->onClose = [&] { ++closed; };
    EXPECT_EQ(window->getName(), "MIDI Recorder");
    EXPECT_EQ(window->getContentComponent(), &window->getPage());
    window->getPage().getPlayButton().triggerClick();
    scheduler.advance(100);
    // Called directly in place of a click on the title bar. Closing hides the window and calls
    // onClose but does not destroy it, so the window can still be asked about afterwards.
    window->closeButtonPressed();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(recorder.isPlaying());
    EXPECT_EQ(drain(), allNotesOff);
    // Goes well past the 5000 ms at which the note-off would have been due.
    scheduler.advance(10000);
    EXPECT_EQ(callNames(), (std::vector<std::string> { "note 0 60 100", "all released" }))
        << "nothing after the close, not even the note-off that fell due";

    // Opened again: nothing plays by itself.
    calls.clear();
    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist on the one recorder.
    window = std::make_unique<RecordWindow>(makePage());
    scheduler.advance(10000);
    EXPECT_TRUE(calls.empty());
    // The recording belongs to the recorder and not to the window, so its two events are still
    // there after closing and opening again.
    EXPECT_EQ(window->getPage().getStatusLabel().getText(), "READY\nEvents: 2\nDuration: 00:05.00");
}

TEST_F(Page, ClearAsksFirst)
{
    record({ { 10, M::controllerEvent(1, 70, 10) } });
    page->getClearButton().triggerClick();
    pumpMessages();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0].box;
    EXPECT_EQ(box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(box.title, "Clear Recording");
    EXPECT_EQ(box.message, "Are you sure you want to clear the current recording?");
    EXPECT_EQ(box.buttons, juce::StringArray({ "Yes", "Cancel" }));
    // 0 is the answer for Cancel and 1 for Yes: the first leaves the event in place, the second,
    // further down, clears it.
    boxes.answer(0);
    EXPECT_EQ(recorder.getNumEvents(), 1);

    page->getClearButton().triggerClick();
    pumpMessages();
    boxes.answer(1);
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 0\nDuration: 00:00.00");
    EXPECT_EQ(enabled(), "REC Clear Load MIDI... ");

    // An answer that comes after the page has gone does nothing.
    record({ { 10, M::controllerEvent(1, 70, 10) } });
    page->getClearButton().triggerClick();
    pumpMessages();
    page.reset();
    boxes.answer(1);
    // The recorder outlives the page, so the count tells the two outcomes apart: 1 means the late
    // Yes was dropped, 0 would mean it still cleared the take.
    EXPECT_EQ(recorder.getNumEvents(), 1);
}

TEST_F(Page, SavingAndLoadingSayHowItWent)
{
    struct Shown {
        juce::MessageBoxIconType icon;
        juce::String title, message;
    };
    // Read, and answered so the next box can show.
    const auto lastBox = [this] {
        // shown keeps a box after its answer, so several calls in a row read the same box until a
        // new one comes. That is how the icon, title and message are checked one after another.
        const auto b = boxes.shown.back().box;
        boxes.answer(1);
        return Shown { b.icon, b.title, b.message };
    };
    // The handler is called directly because the Save button is disabled while there are no
    // events, and a click would not reach it.
    page->handleSaveButton();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(lastBox().title, "No Recording");
    EXPECT_EQ(lastBox().message, "There is no recording to save.");

    record({ { 10, M::noteOn(1, 60, (juce::uint8) 100) }, { 20, M::noteOff(1, 60) } });
    out.take();
    const juce::File file(dir.file("take.mid"));
    page->saveTo(file);
    EXPECT_EQ(lines(), (std::vector<std::string> { "Saving to: " + file.getFullPathName().toStdString(), "Save successful!" }));
    EXPECT_EQ(lastBox().icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(lastBox().title, "Success");
    EXPECT_EQ(lastBox().message, "MIDI file saved successfully!");

    // The folder is missing, not just the file, and the message names the folder as what has to be
    // put right.
    const juce::File nowhere(dir.file("no/such/folder/take.mid"));
    page->saveTo(nowhere);
    EXPECT_EQ(lines(), (std::vector<std::string> { "Saving to: " + nowhere.getFullPathName().toStdString(), "Save failed!" }));
    EXPECT_EQ(lastBox().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(lastBox().title, "Error");
    EXPECT_EQ(lastBox().message, "Failed to save MIDI file.\n\n" + nowhere.getParentDirectory().getFullPathName()
                                     + ": folder does not exist");
    // An empty juce::File stands for a chooser closed without a choice. It is reported as a cancel
    // and not as a failed save.
    page->saveTo(juce::File());
    EXPECT_EQ(lines(), std::vector<std::string> { "Save cancelled by user" });

    // Emptied first, so the two events counted after the load can only have come from the file.
    recorder.clear();
    page->loadFrom(file);
    EXPECT_EQ(lines(), (std::vector<std::string> { "Loading from: " + file.getFullPathName().toStdString(), "Load successful!" }));
    EXPECT_EQ(lastBox().title, "Success");
    EXPECT_EQ(lastBox().message, "MIDI file loaded successfully!");
    // The last event was recorded at 20 ms. A MIDI file stores times in whole ticks, so it can
    // come back slightly short of that, and the truncating label then shows .01.
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 2\nDuration: 00:00.01");

    const auto text = dir.write("notes.mid", "a text file\n");
    page->loadFrom(juce::File(text));
    EXPECT_EQ(lines(), (std::vector<std::string> { "Loading from: " + text, "Load failed!" }));
    EXPECT_EQ(lastBox().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(lastBox().title, "Error");
    EXPECT_EQ(lastBox().message, "Failed to load MIDI file.\n\n" + juce::String(text) + ": not a MIDI file");
    // Still the two events loaded before: a file that cannot be read must not cost the user the
    // take in memory.
    EXPECT_EQ(recorder.getNumEvents(), 2);

    // Whole chunks, but the one track's first delta time never ends.
    const auto cut = dir.write("cut.mid", std::string("MThd\0\0\0\6\0\1\0\1\0\x60MTrk\0\0\0\3\x81\x80\x80", 25));
    page->loadFrom(juce::File(cut));
    EXPECT_EQ(lines(), (std::vector<std::string> { "Loading from: " + cut, "Load failed!" }));
    EXPECT_EQ(lastBox().title, "Error");
    EXPECT_EQ(lastBox().message, "Failed to load MIDI file.\n\n" + juce::String(cut)
                                     + ": track 1 cannot be read to its end: a delta time does not end");
    EXPECT_EQ(recorder.getNumEvents(), 2);
    EXPECT_EQ(page->getStatusLabel().getText(), "READY\nEvents: 2\nDuration: 00:00.01");
    page->loadFrom(juce::File());
    EXPECT_EQ(lines(), std::vector<std::string> { "Load cancelled by user" });
}

// The first component under (or at) root of type T that fits.
template <typename T>
T* findIn(juce::Component* root, const std::function<bool(const T&)>& fits = {})
{
    // A null root gives null, so a failed search shows up in the caller's ASSERT_NE.
    if (root == nullptr)
        return nullptr;
    // The root itself is tried before its children. An empty fits accepts any component of the
    // type and must be tested first, since calling an empty std::function throws.
    if (auto* found = dynamic_cast<T*>(root); found != nullptr && (!fits || fits(*found)))
        return found;
    for (auto* child : root->getChildren())
        if (auto* found = findIn<T>(child, fits))
            return found;
    return nullptr;
}

// A name typed without the extension is saved with it, so "Load MIDI..."
// lists it; a file the added extension would replace is asked about first.
TEST_F(Page, ABareNameIsSavedAsAMidiFileTheLoadChooserLists)
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    ASSERT_TRUE(documents.createDirectory().wasOk());
    // Fatal, because the test writes into the documents folder: with a HOME that is not the
    // temporary one, it would write among the user's own files.
    ASSERT_TRUE(documents.getFullPathName().startsWith(juce::String(audio.home().home()))) << "a temporary HOME";
    const auto bare = documents.getChildFile("ctf");
    const auto saved = documents.getChildFile("ctf.mid");
    const auto answerLast = [this](int result) {
        // A copy taken before the answer, as answering can bring up the next box, and the caller
        // wants the one that was answered.
        const auto box = boxes.shown.back().box;
        boxes.answer(result);
        return box;
    };

    record({ { 10, M::noteOn(1, 60, (juce::uint8) 100) }, { 20, M::noteOff(1, 60) } });
    out.take();
    page->saveTo(bare);
    EXPECT_EQ(lines(), (std::vector<std::string> { "Saving to: " + saved.getFullPathName().toStdString(), "Save successful!" }));
    EXPECT_EQ(answerLast(1).message, "MIDI file saved successfully!");
    EXPECT_FALSE(bare.exists());
    ASSERT_TRUE(saved.existsAsFile());
    juce::MemoryBlock first;
    // The bytes of the first save are kept, so the loop below can tell a file left alone from one
    // that was replaced.
    ASSERT_TRUE(saved.loadFileAsData(first));

    // Names the chooser never asked about: kept unless the user says so.
    const struct {
        juce::File chosen;
        int answer;
        bool replaced;
    } again[] = { { bare, 0, false }, { bare, 1, true } };
    // A different take, one controller instead of two notes, so that a replaced file must differ
    // from the first.
    record({ { 10, M::controllerEvent(1, 70, 10) } });
    for (const auto& a : again) {
        SCOPED_TRACE(a.answer);
        out.take();
        const auto shown = boxes.shown.size();
        page->saveTo(a.chosen);
        // Just the question so far: the success message appears after Replace is answered, which
        // makes two boxes in that case and one after Cancel.
        ASSERT_EQ(boxes.shown.size(), shown + 1);
        const auto asked = answerLast(a.answer);
        EXPECT_EQ(asked.title, "Save MIDI File");
        EXPECT_EQ(asked.message, saved.getFullPathName() + " already exists.\nDo you want to replace it?");
        EXPECT_EQ(asked.buttons, juce::StringArray({ "Replace", "Cancel" }));
        juce::MemoryBlock now;
        ASSERT_TRUE(saved.loadFileAsData(now));
        EXPECT_EQ(now != first, a.replaced);
        const std::vector<std::string> said = a.replaced
            ? std::vector<std::string> { "Saving to: " + saved.getFullPathName().toStdString(), "Save successful!" }
            : std::vector<std::string> { "Save cancelled by user" };
        EXPECT_EQ(lines(), said);
        ASSERT_EQ(boxes.shown.size(), shown + (a.replaced ? 2 : 1));
        if (a.replaced) {
            EXPECT_EQ(answerLast(1).message, "MIDI file saved successfully!");
        }
    }
    // A name with the extension, or another one, is the chooser's to ask about.
    for (const auto* name : { "ctf.mid", "ctf.v2" }) {
        SCOPED_TRACE(name);
        const auto shown = boxes.shown.size();
        page->saveTo(documents.getChildFile(name));
        // A single box, the success message, although ctf.mid already exists: the page does not
        // ask a second time about a name the chooser has handled.
        ASSERT_EQ(boxes.shown.size(), shown + 1);
        EXPECT_EQ(answerLast(1).message, "MIDI file saved successfully!");
    }
    EXPECT_TRUE(documents.getChildFile("ctf.v2.mid").existsAsFile());

    // Loaded back from the list the real chooser shows.
    recorder.clear();
    page->handleLoadButton();
    pumpMessages();
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(dialog, nullptr);
    auto* list = findIn<juce::FileListComponent>(dialog);
    ASSERT_NE(list, nullptr);
    const auto listed = listedBy(*list, 2);
    EXPECT_EQ(listed, juce::StringArray({ "ctf.mid", "ctf.v2.mid" }));
    list->selectRow(listed.indexOf("ctf.mid"));
    pumpMessages();
    auto* browser = findIn<juce::FileBrowserComponent>(dialog);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->getSelectedFile(0), saved);
    auto* open = findIn<juce::TextButton>(dialog, [](const juce::TextButton& b) { return b.getButtonText() == "Open"; });
    ASSERT_NE(open, nullptr);
    open->triggerClick();
    pumpMessages();
    // The count over the whole test: one for the first save, one for the refused replace, two for
    // the accepted one, two for the names with an extension and one for this load.
    ASSERT_EQ(boxes.shown.size(), 7u);
    EXPECT_EQ(boxes.shown.back().box.message, "MIDI file loaded successfully!");
    // One event is the controller take. The first take had two, so this also shows that the
    // replaced content is what was loaded.
    EXPECT_EQ(recorder.getNumEvents(), 1);
}

// The names typed in the save chooser and the files they make: spaces
// around a name dropped, ".mid" in any case kept as typed; a name of
// spaces only makes none. Each take saved is one "Load MIDI..." lists.
TEST_F(Page, TakeNamesAreTrimmedAndKeepTheirOwnMidiExtension)
{
    const auto documents = juce::File::getSpecialLocation(juce::File::userDocumentsDirectory);
    ASSERT_TRUE(documents.createDirectory().wasOk());
    ASSERT_TRUE(documents.getFullPathName().startsWith(juce::String(audio.home().home()))) << "a temporary HOME";
    const struct {
        const char* typed;
        const char* saved;  // empty: refused
    } names[] = {
        { "  spaces  ", "spaces.mid" }, { "take.MID", "take.MID" },   { "Fugue.Mid", "Fugue.Mid" },
        { "song.mid", "song.mid" },     { " padded.mid ", "padded.mid" }, { "take.v2", "take.v2.mid" },
        { "take.midi", "take.midi.mid" }, { "   ", "" },
    };
    record({ { 10, M::noteOn(1, 60, (juce::uint8) 100) }, { 20, M::noteOff(1, 60) } });
    juce::StringArray saved;
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        const auto chosen = documents.getChildFile(n.typed);
        EXPECT_EQ(RecordPage::withMidiExtension(chosen).getFileName(), n.saved);
        boxes.clear();
        out.take();
        page->saveTo(chosen);
        ASSERT_EQ(boxes.shown.size(), 1u);
        if (*n.saved == 0) {
            EXPECT_EQ(boxes.shown[0].box.title, "Error");
            EXPECT_EQ(boxes.shown[0].box.message,
                      "Failed to save MIDI file.\n\n" + chosen.getFullPathName() + ": the name is empty");
            // The name is refused before any file is tried, so there is no "Saving to:" line ahead
            // of the failure.
            EXPECT_EQ(lines(), std::vector<std::string> { "Save failed!" });
            continue;
        }
        const auto file = documents.getChildFile(n.saved);
        EXPECT_EQ(boxes.shown[0].box.message, "MIDI file saved successfully!");
        EXPECT_EQ(lines(), (std::vector<std::string> { "Saving to: " + file.getFullPathName().toStdString(), "Save successful!" }));
        saved.add(n.saved);
    }
    // Neither the order of the names above nor that of the folder is sorted, so both sides are
    // sorted the same way, with case counting, before they are compared.
    saved.sort(false);
    juce::StringArray present;
    for (const auto& f : documents.findChildFiles(juce::File::findFiles, false))
        present.add(f.getFileName());
    present.sort(false);
    EXPECT_EQ(present, saved) << "one file a name, nothing else";

    // A trimmed name was not the chooser's to ask about: replacing it is asked.
    boxes.clear();
    // The name becomes spaces.mid, which the loop above has already saved, so the page has to ask
    // before replacing it.
    page->saveTo(documents.getChildFile("  spaces  "));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message,
              documents.getChildFile("spaces.mid").getFullPathName() + " already exists.\nDo you want to replace it?");
    boxes.answer(0);

    // The load chooser lists every take, whatever the case of its extension.
    page->handleLoadButton();
    pumpMessages();
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(dialog, nullptr);
    auto* list = findIn<juce::FileListComponent>(dialog);
    ASSERT_NE(list, nullptr);
    auto listed = listedBy(*list, saved.size());
    // Sorted like saved, because the chooser puts its rows in an order of its own.
    listed.sort(false);
    EXPECT_EQ(listed, saved);
    auto* cancel = findIn<juce::TextButton>(dialog, [](const juce::TextButton& b) { return b.getButtonText() == "Cancel"; });
    ASSERT_NE(cancel, nullptr);
    // Closes the dialog before the test ends. The click is posted as a message, so it takes effect
    // when the messages are pumped.
    cancel->triggerClick();
    pumpMessages();
}

TEST_F(Page, LayoutKeepsTheProgressBarClearOfTheButtons)
{
    // Both button rows share their columns: 123, 123 and 134 wide with gaps of 10 fill x from 50
    // to 450, the last column taking the remainder. The lower row ends at y 360 and the progress
    // bar starts at 370.
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        { &page->getStatusLabel(), { 0, 60, 500, 100 } },   { &page->getRecButton(), { 50, 180, 123, 60 } },
        { &page->getStopButton(), { 183, 180, 123, 60 } },  { &page->getPlayButton(), { 316, 180, 134, 60 } },
        { &page->getTempoLabel(), { 50, 265, 400, 20 } },   { &page->getTempoSlider(), { 50, 285, 400, 20 } },
        { &page->getClearButton(), { 50, 320, 123, 40 } },  { &page->getSaveButton(), { 183, 320, 123, 40 } },
        { &page->getLoadButton(), { 316, 320, 134, 40 } },
    };
    // Fatal, since the positions below hold for this size alone.
    ASSERT_EQ(page->getLocalBounds(), juce::Rectangle<int>(0, 0, 500, 400));
    for (const auto& [component, bounds] : placed) {
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();
        EXPECT_FALSE(component->getBounds().intersects(page->getProgressBounds()));
    }
    EXPECT_EQ(page->getProgressBounds(), juce::Rectangle<int>(20, 370, 460, 20));
    EXPECT_TRUE(page->getLocalBounds().contains(page->getProgressBounds()));
}

} // namespace
