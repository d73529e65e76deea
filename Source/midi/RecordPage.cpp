/*
 * Drives a MidiRecorder from buttons, a tempo slider and file choosers, and plays its events back
 * into the page's callbacks. A delayed call that arms itself again runs playbackStep, which takes
 * the due events, sorts them by kind of message, marks sounding notes in heldNotes and ends with
 * updateUI. Button states and status text are derived there from the recorder, not kept in the
 * page. Choosers and message boxes answer through callbacks that hold a SafePointer, so an answer
 * that comes after the page is gone does nothing to it.
 */
#include "RecordPage.h"

#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "RecordedControls.h"

#include <cmath>
#include <iostream>

namespace {

// std::endl flushes, so each line shows at once.
void say(const juce::String& line) { std::cout << line << std::endl; }

} // namespace

RecordPage::RecordPage(MidiRecorder& recorderToUse, CorvantheAudioEngine& engineToUse, Scheduler& schedulerToUse)
    : recorder(recorderToUse), engine(engineToUse), scheduler(schedulerToUse)
{
    recButton.setColour(juce::TextButton::buttonColourId, juce::Colours::red);
    recButton.onClick = [this] { handleRecButton(); };
    stopButton.setEnabled(false);
    stopButton.onClick = [this] { handleStopButton(); };
    playButton.setEnabled(false);
    playButton.onClick = [this] { handlePlayButton(); };
    clearButton.onClick = [this] { handleClearButton(); };
    saveButton.onClick = [this] { handleSaveButton(); };
    loadButton.onClick = [this] { handleLoadButton(); };
    for (auto* b : { &recButton, &stopButton, &playButton, &clearButton, &saveButton, &loadButton })
        addAndMakeVisible(*b);

    statusLabel.setJustificationType(juce::Justification::centred);
    statusLabel.setFont(juce::Font(14.0f, juce::Font::plain));
    addAndMakeVisible(statusLabel);
    tempoLabel.setJustificationType(juce::Justification::centredLeft);
    tempoLabel.setFont(juce::Font(14.0f, juce::Font::bold));
    showTempo(1.0);
    addAndMakeVisible(tempoLabel);

    tempoSlider.setRange(MidiRecorder::minTempo, MidiRecorder::maxTempo, 0.05);
    tempoSlider.setValue(1.0, juce::dontSendNotification);
    tempoSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    tempoSlider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    tempoSlider.setColour(juce::Slider::thumbColourId, juce::Colours::orange);
    tempoSlider.setColour(juce::Slider::trackColourId, juce::Colours::darkgrey);
    tempoSlider.onValueChange = [this] {
        recorder.setTempo(static_cast<float>(tempoSlider.getValue()));
        showTempo(tempoSlider.getValue());
    };
    addAndMakeVisible(tempoSlider);

    // setSize calls resized, which places the children, so it comes after they have been added.
    setSize(500, 400);
    scheduleStep();
    updateUI();
}

RecordPage::~RecordPage() = default;

void RecordPage::scheduleStep()
{
    // Each step arms the next one only after it has run, so steps do not pile up behind a slow
    // one. A page that is deleted or closed in the meantime ends the chain, because the early
    // return arms nothing.
    scheduler.callAfterDelay(stepMilliseconds, [safe = juce::Component::SafePointer<RecordPage>(this)] {
        if (safe == nullptr || !safe->stepping)
            return;
        safe->playbackStep();
        safe->scheduleStep();
    });
}

void RecordPage::showTempo(double factor)
{
    // Rounded: the slider's steps of 0.05 are not exact in binary (1.15 is 1.1499...).
    tempoLabel.setText("Tempo: " + juce::String(juce::roundToInt(factor * 100.0)) + "%", juce::dontSendNotification);
}

void RecordPage::handleRecButton()
{
    recorder.startRecording();
    // Shows the new state at once instead of at the next step.
    updateUI();
}

void RecordPage::handleStopButton()
{
    if (recorder.isRecording())
        recorder.stopRecording();
    if (recorder.isPlaying())
        stopPlaybackAndRelease();
    updateUI();
}

void RecordPage::stopPlaybackAndRelease()
{
    recorder.stopPlayback();
    engine.handleAllNotesOff();
    if (onAllNotesReleased)
        onAllNotesReleased();
    // No note-off per note is needed here: the engine's all-notes-off and onAllNotesReleased cover
    // them together. Clearing the marks keeps these notes out of the release at the end of a later
    // playback.
    heldNotes = {};
}

void RecordPage::handlePlayButton()
{
    say("Starting playback with " + juce::String(recorder.getNumEvents()) + " events");
    // Starts with no marks, so the release at the end of playback concerns only notes struck in
    // this run.
    heldNotes = {};
    recorder.startPlayback();
    updateUI();
}

void RecordPage::handleClearButton()
{
    MessageBoxes::Box box;
    box.icon = juce::MessageBoxIconType::WarningIcon;
    box.title = "Clear Recording";
    box.message = "Are you sure you want to clear the current recording?";
    box.buttons = { "Yes", "Cancel" };
    // Result 1 is taken as the first button, "Yes"; with any other answer the recording stays as
    // it is.
    MessageBoxes::show(box, [safe = juce::Component::SafePointer<RecordPage>(this)](int result) {
        if (safe == nullptr || result != 1)
            return;
        safe->recorder.clear();
        safe->updateUI();
    });
}

void RecordPage::handleSaveButton()
{
    if (recorder.getNumEvents() == 0) {
        MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "No Recording", "There is no recording to save.");
        return;
    }
    // Held in a member because the chooser has to outlive this handler until its answer comes.
    // Opening another chooser, for saving or loading, replaces it.
    chooser = std::make_unique<juce::FileChooser>(
        "Save MIDI File", takesFolder(), "*.mid", true);
    const int flags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    Windows::launch(*chooser, flags, [safe = juce::Component::SafePointer<RecordPage>(this)](const juce::FileChooser& fc) {
        if (safe != nullptr)
            safe->saveTo(fc.getResult());
    });
}

void RecordPage::handleLoadButton()
{
    chooser = std::make_unique<juce::FileChooser>(
        "Load MIDI File", takesFolder(), "*.mid", true);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    Windows::launch(*chooser, flags, [safe = juce::Component::SafePointer<RecordPage>(this)](const juce::FileChooser& fc) {
        if (safe != nullptr)
            safe->loadFrom(fc.getResult());
    });
}

juce::File RecordPage::takesFolder() { return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory); }

// For example, " take.v2 " becomes "take.v2.mid" and "Take.MID" stays "Take.MID". The folder is
// the chosen one in both cases.
juce::File RecordPage::withMidiExtension(const juce::File& chosen)
{
    // Spaces typed around a name are no part of it. The extension is
    // appended, not put in place of another: "take.v2" stays itself and
    // cannot land on "take.mid". One already there, in any case, is kept.
    const auto name = chosen.getFileName().trim();
    // The empty File is the sign by which saveTo refuses the name.
    if (name.isEmpty())
        return {};
    return chosen.getSiblingFile(name.endsWithIgnoreCase(".mid") ? name : name + ".mid");
}

void RecordPage::saveTo(const juce::File& chosen)
{
    // Has to come before withMidiExtension: a cancelled chooser has an empty name too and would
    // otherwise be reported as a failed save.
    if (chosen == juce::File()) {
        say("Save cancelled by user");
        return;
    }
    const auto file = withMidiExtension(chosen);
    if (file == juce::File()) {
        say("Save failed!");
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Error",
                                  "Failed to save MIDI file.\n\n" + chosen.getFullPathName() + ": the name is empty");
        return;
    }
    // The chooser asked about the name as typed; the one trimmed or given
    // the extension has not been asked about.
    if (file != chosen && file.exists()) {
        // With "take" typed and "take.mid" on disk, this is the box that asks. The file is
        // captured by value, since the reference passed to saveTo need not be valid any more when
        // the answer comes.
        MessageBoxes::show({ juce::MessageBoxIconType::WarningIcon, "Save MIDI File",
                             file.getFullPathName() + " already exists.\nDo you want to replace it?",
                             { "Replace", "Cancel" } },
                           [safe = juce::Component::SafePointer<RecordPage>(this), file](int result) {
                               if (safe == nullptr)
                                   return;
                               if (result == 1)
                                   safe->writeTake(file);
                               else
                                   say("Save cancelled by user");
                           });
        return;
    }
    writeTake(file);
}

// Both ways out of saveTo end here: directly, or after "Replace". Nothing more is asked about the
// name from here on.
void RecordPage::writeTake(const juce::File& file)
{
    say("Saving to: " + file.getFullPathName());
    if (const auto saved = recorder.saveToFile(file); saved.failed()) {
        say("Save failed!");
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Error",
                                  "Failed to save MIDI file.\n\n" + saved.getErrorMessage());
        return;
    }
    say("Save successful!");
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Success", "MIDI file saved successfully!");
}

void RecordPage::loadFrom(const juce::File& file)
{
    if (file == juce::File()) {
        say("Load cancelled by user");
        return;
    }
    say("Loading from: " + file.getFullPathName());
    // A failed load returns before resetTempo, so the chosen tempo stays.
    if (const auto loaded = recorder.loadFromFile(file); loaded.failed()) {
        say("Load failed!");
        MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Error",
                                  "Failed to load MIDI file.\n\n" + loaded.getErrorMessage());
        return;
    }
    say("Load successful!");
    // The loaded take starts at 100%, not at the tempo chosen for the take before it.
    resetTempo();
    updateUI();
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Success", "MIDI file loaded successfully!");
}

void RecordPage::resetTempo()
{
    // Without a notification the slider's onValueChange does not run, so the recorder and the
    // label are set here by hand. All three have to agree.
    tempoSlider.setValue(1.0, juce::dontSendNotification);
    recorder.setTempo(1.0f);
    showTempo(1.0);
}

juce::String RecordPage::formatDuration(double seconds)
{
    // NaN and infinity become 0 first, because casting them to an integer is undefined; negative
    // times become 0 as well.
    const double d = std::isfinite(seconds) ? juce::jmax(0.0, seconds) : 0.0;
    const auto whole = static_cast<juce::int64>(d);
    // 75.5 seconds gives whole = 75 and hundredths = 50, shown as "01:15.50". Minutes do not roll
    // over into hours: 3700 seconds is "61:40.00".
    const int hundredths = static_cast<int>((d - static_cast<double>(whole)) * 100.0);
    return "Duration: " + juce::String::formatted("%02lld:%02d.%02d", static_cast<long long>(whole / 60),
                                                  static_cast<int>(whole % 60), hundredths);
}

void RecordPage::updateUI()
{
    const bool recording = recorder.isRecording();
    const bool playing = recorder.isPlaying();
    const int numEvents = recorder.getNumEvents();
    // Recording and playback shut out everything but STOP, so a take cannot be cleared, saved or
    // replaced from the buttons while it is in use. Play and Save need at least one event besides.
    const bool idle = !recording && !playing;

    recButton.setEnabled(idle);
    recButton.setColour(juce::TextButton::buttonColourId, recording ? juce::Colours::darkred : juce::Colours::red);
    stopButton.setEnabled(!idle);
    playButton.setEnabled(idle && numEvents > 0);
    saveButton.setEnabled(idle && numEvents > 0);
    clearButton.setEnabled(idle);
    loadButton.setEnabled(idle);

    const juce::String state = recording ? "RECORDING...\n" : playing ? "PLAYING...\n" : "READY\n";
    statusLabel.setText(state + "Events: " + juce::String(numEvents) + "\n" + formatDuration(recorder.getDuration()),
                        juce::dontSendNotification);
}

void RecordPage::playbackStep()
{
    if (recorder.isPlaying()) {
        // Playback can end within this step, which is why isPlaying is asked a second time after
        // the loop.
        const auto due = recorder.takeDueEvents();
        int count = 0;
        for (const auto& event : due) {
            ++count;
            const auto& m = event.message;
            const int channel = m.getChannel();
            // In JUCE a note-on of velocity 0 is not a note-on but a note-off, so it goes to the
            // next branch and clears its mark.
            if (m.isNoteOn()) {
                say("Playing NoteOn: ch=" + juce::String(channel) + " note=" + juce::String(m.getNoteNumber())
                    + " vel=" + juce::String(m.getVelocity()));
                // Messages count channels from 1, heldNotes and onNote from 0: channel 1 is slot
                // 0. A note struck twice is still one mark, so one release ends it.
                heldNotes[static_cast<size_t>(channel - 1)].set(static_cast<size_t>(m.getNoteNumber()));
                if (onNote)
                    onNote(channel - 1, m.getNoteNumber(), m.getVelocity());
                received(m);
            } else if (m.isNoteOff()) {
                say("Playing NoteOff: ch=" + juce::String(channel) + " note=" + juce::String(m.getNoteNumber()));
                heldNotes[static_cast<size_t>(channel - 1)].reset(static_cast<size_t>(m.getNoteNumber()));
                if (onNote)
                    onNote(channel - 1, m.getNoteNumber(), 0);
                received(m);
            } else if (m.isController()) {
                say("Playing CC: ch=" + juce::String(channel) + " cc=" + juce::String(m.getControllerNumber())
                    + " val=" + juce::String(m.getControllerValue()));
                // A controller goes one of three ways. One that came in from a MIDI input repeats
                // the move stored with it, or does nothing if it moved nothing. One that matches a
                // control of the console goes to onControl by its id. The rest go to received.
                if (event.received) {
                    // It moves what it moved as it came in; the console's own
                    // moves may use its channel and number for another control.
                    if (event.moved && onLearnedValue)
                        onLearnedValue(event.moved->elementId, event.moved->value);
                } else if (const auto control = RecordedControls::fromRecorded(m)) {
                    if (onControl)
                        onControl(control->id, control->value);
                } else {
                    received(m);
                }
            } else if (m.isProgramChange()) {
                received(m);
            }
        }
        // The count takes in every due event, even of kinds that no branch handles, such as pitch
        // bend.
        if (count > 0)
            say("Played " + juce::String(count) + " events this cycle");
        // The end: a recording stopped on a held chord, or a file whose
        // notes never end, leaves nothing sounding.
        if (!recorder.isPlaying()) {
            // Only marks still set are released: a take that stops while channel 1 holds note 60
            // ends with onNote(0, 60, 0).
            for (int channel = 0; channel < 16; ++channel)
                for (int note = 0; note < 128; ++note)
                    if (heldNotes[static_cast<size_t>(channel)][static_cast<size_t>(note)] && onNote)
                        onNote(channel, note, 0);
            heldNotes = {};
        }
        // Also reached in the step that ends the playback, so paint runs once more and leaves the
        // progress bar out.
        repaint();
    }
    // Runs when nothing plays too, which keeps the event count and duration moving during a
    // recording.
    updateUI();
}

void RecordPage::received(const juce::MidiMessage& message)
{
    if (onReceivedMessage)
        onReceivedMessage(message);
}

void RecordPage::windowClosing()
{
    // Playback is stopped before the steps end, since without steps no later note-off would reach
    // the notes still held.
    if (recorder.isPlaying())
        stopPlaybackAndRelease();
    // Nothing sets this back to true, so a closed page stays without steps; the call already
    // scheduled sees it and returns.
    stepping = false;
    updateUI();
}

void RecordPage::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff2a2a2a));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(24.0f, juce::Font::bold));
    g.drawText("MIDI Recorder", getLocalBounds().removeFromTop(60), juce::Justification::centred);
    if (!recorder.isPlaying())
        return;
    const auto bar = progressBounds.toFloat();
    g.setColour(juce::Colours::darkgrey);
    g.fillRect(bar);
    // Clamped so that a position outside 0..1 cannot draw past the bar's ends.
    const double position = juce::jlimit(0.0, 1.0, recorder.getPlaybackPosition());
    g.setColour(juce::Colours::green);
    // The filled part is cut to whole pixels: at a width of 460 and a position of 0.33 it is 151
    // wide.
    g.fillRect(bar.withWidth(static_cast<float>(static_cast<int>(bar.getWidth() * position))));
    g.setColour(juce::Colours::white);
    g.drawRect(bar, 1.0f);
}

void RecordPage::resized()
{
    // Bands are cut from the top in order, so changing one height moves everything below it. At
    // the constructor's height of 400 they use 390.
    auto area = getLocalBounds();
    // The same 60 pixels in which paint draws the title.
    area.removeFromTop(60);
    statusLabel.setBounds(area.removeFromTop(100));
    area.removeFromTop(20);
    const auto threeColumns = [](juce::Rectangle<int> row, juce::Component& a, juce::Component& b, juce::Component& c) {
        // A row of 400 gives 400 / 3 - 10 = 123 for the first two columns. The third takes what is
        // left, 134, so rounding leaves no gap at the right edge.
        const int width = row.getWidth() / 3 - 10;
        a.setBounds(row.removeFromLeft(width));
        row.removeFromLeft(10);
        b.setBounds(row.removeFromLeft(width));
        row.removeFromLeft(10);
        c.setBounds(row);
    };
    threeColumns(area.removeFromTop(60).reduced(50, 0), recButton, stopButton, playButton);
    area.removeFromTop(20);
    // The band of 50 loses 5 at top and bottom, which leaves 20 for the label and 20 for the
    // slider.
    auto tempoBand = area.removeFromTop(50).reduced(50, 5);
    tempoLabel.setBounds(tempoBand.removeFromTop(20));
    tempoSlider.setBounds(tempoBand);
    area.removeFromTop(10);
    threeColumns(area.removeFromTop(40).reduced(50, 0), clearButton, saveButton, loadButton);
    // Below the last row of buttons, so none covers it.
    area.removeFromTop(10);
    // Only stored here, as the bar is no component: paint draws it from these bounds.
    progressBounds = area.removeFromTop(20).reduced(20, 0);
}
