// What the console does with MIDI beyond routing and learning: learned values
// move its controls and the engine, what the manuals sound lights their keys,
// notes and programme changes press preset keys, programme changes 52-54 set
// the rotary switch in its programme-change mode, and what is played is
// recorded once. The console owns one and answers its hooks with its
// controls; everything arriving on the MIDI thread is posted through a weak
// reference and does nothing once this object is gone.
#pragma once

#include "controls/ConsoleControls.h"
#include "controls/ExpressionEqLink.h"
#include "UIKeyboardNoteHandler.h"

#include "MidiInputManager.h"
#include "MidiLearnManager.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>
#include <optional>

class ConsoleMidiHandlers {
public:
    // What sounds is shown in the on-screen keyboard states on this channel:
    // the keys light, and the keyboards' note handler lets it pass.
    static constexpr int mirroredNoteChannel = UIKeyboardNoteHandler::displayOnlyChannel;

    // A preset keyboard's MIDI options, read on the message thread.
    struct PresetKeyOptions {
        bool receiveMidiNotes = true;
        int midiChannel = -1;  // 0-based; negative: the manual's own index
        int noteMin = 24;
        int noteMax = 35;
        bool receiveProgramChange = false;
    };
    explicit ConsoleMidiHandlers(CorvantheAudioEngine* engine);

    // The console's side, all called on the message thread. Learned and
    // played-back values move the board's controls as learned values
    // (ControlBoard::Reaction::asLearned); without a board they reach the
    // engine only.
    ControlBoard* board = nullptr;
    std::function<ExpressionEqLink()> getExpressionEqLink;
    // Null for a manual without a preset keyboard.
    std::function<std::optional<PresetKeyOptions>(ManualType)> getPresetKeyOptions;
    std::function<void(ManualType, int key)> pressPresetKey;
    std::function<bool()> isLeslieProgramChangeMode;
    std::function<juce::MidiKeyboardState*(ManualType)> getKeyboardState;
    // Any thread: the recorder, which keeps messages only while it records.
    // The notes the manuals sound and the console's own moves:
    std::function<void(const juce::MidiMessage&)> recordEvent;
    // A message from a MIDI input as received, and the learned control it
    // moved as it arrived, if any:
    std::function<void(const juce::MidiMessage&, const std::optional<MidiLearnManager::LearnedValue>& moved)>
        recordReceived;
    // Every control's position to the engine again, as after an audio restart.
    std::function<void()> sendEveryControl;
    // While true nothing would sound: a note played back lights no key, and
    // onSilentPress is called instead.
    std::function<bool()> isSilent;
    std::function<void()> onSilentPress;

    // Installs the handlers on the input manager's and the learn manager's
    // callbacks, lights the keys of what the holders sound and records what
    // they play; recordEvent and recordReceived must be assigned before. The input manager's callbacks ask the learn
    // manager, so the input manager goes first.
    void attach(MidiInputManager& input, MidiLearnManager& learn, NoteHolders& notes);

    // Any thread; the work is posted. A learned value: the message that
    // carried it was recorded as it arrived, so the move records nothing.
    void updateUIFromMidi(const juce::String& elementId, float value);
    // Recorder playback: as a learned value, except that the expression pedal
    // leaves the equaliser where it is, since the recorded move did not move it.
    void updateUIFromRecording(const juce::String& elementId, float value);
    // Plays the note through the keyboard state, on the playback channel:
    // recorder playback.
    void updateKeyboardFromMidi(int channel0, int note, int velocity);
    // Lights or unlights the key only.
    void mirrorKeyboardNote(int channel0, int note, int velocity);

    // The posted work of the three above, message thread.
    void applyLearnedValue(const juce::String& elementId, float value);
    void applyRecordedValue(const juce::String& elementId, float value);
    void applyKeyboardNote(int channel0, int note, int velocity, int stateChannel);
    void applyPresetNote(int channel0, int note, int velocity);
    void applyPresetProgramChange(int channel0, int program);
    void applyLeslieProgramChange(int channel0, int program);
    // A programme change reached the engine's programmes: the engine plays
    // what the console shows again.
    void applyProgramChangeReached();


private:
    bool isRunning() const;
    // received: a value from a MIDI input, not from a recording; a linked
    // expression then moves the equaliser too.
    void applyValue(const juce::String& elementId, float value, bool received);
    // Moves the control and sends its new position while the engine runs.
    void moveAndSend(const ControlDefinition& control, double position, ControlBoard::Reaction reaction);
    void applyEqLink(float value);
    // keyFor gives the key a keyboard with these options presses, or -1.
    template <typename KeyFor>
    void pressPresetKeys(int channel0, KeyFor keyFor);
    template <typename Work>
    static void post(const juce::WeakReference<ConsoleMidiHandlers>& weak, Work work);

    CorvantheAudioEngine* engine;
    // Set from the MIDI thread while a resend is posted; shared with the
    // handler, which may outlive this object by a moment.
    const std::shared_ptr<std::atomic<bool>> resendPending = std::make_shared<std::atomic<bool>>(false);

    JUCE_DECLARE_WEAK_REFERENCEABLE(ConsoleMidiHandlers)
    // Made on the message thread; the MIDI thread posts through copies of it.
    const juce::WeakReference<ConsoleMidiHandlers> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConsoleMidiHandlers)
};
