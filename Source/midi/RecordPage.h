// The recorder's page: REC, STOP and PLAY, the recording's state, a tempo
// slider, Clear, "Save MIDI..." and "Load MIDI...". A step every 10 ms on the
// injected scheduler plays the recording back: controller messages go to the
// console as moves of the controls they were recorded from, notes to its
// keyboards. Playback releases every note it still holds when it ends, on
// STOP and when the window closes. Message thread only.
#pragma once

#include "MidiRecorder.h"
#include "common/Scheduler.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <bitset>

class RecordPage : public juce::Component {
public:
    // Neither the recorder nor the engine is owned; both outlive the page.
    RecordPage(MidiRecorder& recorder, CorvantheAudioEngine& engine, Scheduler& scheduler = Scheduler::system());
    ~RecordPage() override;

    // The console's side, called in the order the events were recorded. The
    // console posts the work (its updateUIFromRecording and
    // updateKeyboardFromMidi do), which keeps that order.
    // A control and its learned value 0..1.
    std::function<void(const juce::String& elementId, float value)> onControl;
    // Channel 0-based; velocity 0 for a note-off.
    std::function<void(int channel0, int note, int velocity)> onNote;
    // A controller recorded as it came in from a MIDI input: the learned
    // control it moved then and its value 0..1, as a learned value moves it.
    std::function<void(const juce::String& elementId, float value)> onLearnedValue;
    // Every note and programme change, and a loaded take's controllers that
    // are none of the console's own recorded controls: for the console to
    // move what its learned mappings move with them.
    std::function<void(const juce::MidiMessage&)> onReceivedMessage;
    // STOP or the window's closing ended a playback: release every key of
    // the on-screen keyboards.
    std::function<void()> onAllNotesReleased;

    void handleRecButton();
    void handleStopButton();
    void handlePlayButton();
    void handleClearButton();
    void handleSaveButton();
    void handleLoadButton();
    // What the file choosers' answers do; an empty File is a cancelled chooser.
    // A name is saved without the spaces around it, and one without ".mid"
    // (in any case) gets it; replacing a file of the name so made is asked
    // first. A name of spaces only is refused.
    void saveTo(const juce::File& chosen);
    void loadFrom(const juce::File& file);
    void resetTempo();
    void updateUI();
    // One playback step: what the 10 ms steps do.
    void playbackStep();
    // The window is closing: a playback stops as STOP stops it, and the steps end.
    void windowClosing();

    static constexpr int stepMilliseconds = 10;
    // "Duration: " and minutes, seconds and hundredths, each truncated.
    static juce::String formatDuration(double seconds);
    // The file a chosen name is saved as; none for a name of spaces only.
    static juce::File withMidiExtension(const juce::File& chosen);
    // Where the choosers open: the user's Documents folder.
    static juce::File takesFolder();

    juce::TextButton& getRecButton() { return recButton; }
    juce::TextButton& getStopButton() { return stopButton; }
    juce::TextButton& getPlayButton() { return playButton; }
    juce::TextButton& getClearButton() { return clearButton; }
    juce::TextButton& getSaveButton() { return saveButton; }
    juce::TextButton& getLoadButton() { return loadButton; }
    juce::Label& getStatusLabel() { return statusLabel; }
    juce::Slider& getTempoSlider() { return tempoSlider; }
    juce::Label& getTempoLabel() { return tempoLabel; }
    juce::Rectangle<int> getProgressBounds() const { return progressBounds; }

    void paint(juce::Graphics& g) override;
    void resized() override;

private:
    void scheduleStep();
    void writeTake(const juce::File& file);
    void received(const juce::MidiMessage& message);
    void stopPlaybackAndRelease();
    void showTempo(double factor);

    MidiRecorder& recorder;
    CorvantheAudioEngine& engine;
    Scheduler& scheduler;
    juce::TextButton recButton { "REC" }, stopButton { "STOP" }, playButton { "PLAY" };
    juce::TextButton clearButton { "Clear" }, saveButton { "Save MIDI..." }, loadButton { "Load MIDI..." };
    juce::Label statusLabel, tempoLabel;
    juce::Slider tempoSlider;
    juce::Rectangle<int> progressBounds;
    std::unique_ptr<juce::FileChooser> chooser;
    // The notes playback has struck and not yet released, by channel.
    std::array<std::bitset<128>, 16> heldNotes;
    bool stepping = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecordPage)
};
