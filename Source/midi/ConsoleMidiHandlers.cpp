#include "ConsoleMidiHandlers.h"

#include "controls/ConsoleControls.h"

#include <iostream>

namespace {

constexpr ManualType presetManuals[] = { ManualType::Upper, ManualType::Lower };

bool isManualChannel(int channel0) { return channel0 >= 0 && channel0 <= 2; }

} // namespace

ConsoleMidiHandlers::ConsoleMidiHandlers(CorvantheAudioEngine* engine) : engine(engine) {}

template <typename Work>
void ConsoleMidiHandlers::post(const juce::WeakReference<ConsoleMidiHandlers>& weak, Work work)
{
    juce::MessageManager::callAsync([weak, work = std::move(work)] {
        if (auto* handlers = weak.get())
            work(*handlers);
    });
}

void ConsoleMidiHandlers::attach(MidiInputManager& input, MidiLearnManager& learn, NoteHolders& notes)
{
    // All but onDeviceConnected run on the MIDI thread. They hold no pointer
    // to this object, only its weak reference, copies of the record functions
    // (the recorder takes its own lock) and the managers whose callbacks they
    // are, so they stay safe whatever goes first.
    input.onRawMidi = [record = recordReceived, &input, &learn](const juce::MidiMessage& m) {
        // Every message as received, learned or not; notes are recorded
        // once, as they sound (the holders' onPlayed), or as received when
        // no division takes them (onUnroutedNote).
        if (!record || m.getChannel() <= 0 || m.isNoteOnOrOff())
            return;
        // What it moves is found now, before the learn manager is given it:
        // played back, it moves that again, whatever the console's own
        // recorded moves mean by its channel and number.
        std::optional<MidiLearnManager::LearnedValue> moved;
        if (m.isController() && !learn.isLearning())
            moved = input.learnedValueOf(m);
        record(m, moved);
    };
    input.onUnroutedNote = [record = recordReceived](const juce::MidiMessage& m) {
        if (record)
            record(m, std::nullopt);
    };
    input.onRoutedProgramChange = [weak = self, pending = resendPending](ManualType, int) {
        // A programme of the engine's own changes what it plays behind the
        // console's back: the console's controls are sent again, once for a
        // burst of programme changes.
        if (!pending->exchange(true))
            post(weak, [](ConsoleMidiHandlers& h) { h.applyProgramChangeReached(); });
    };
    input.onNoteOn = [weak = self](int channel0, int note, int velocity) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyPresetNote(channel0, note, velocity); });
    };
    input.onProgramChange = [weak = self](int channel0, int program) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyPresetProgramChange(channel0, program); });
    };
    input.onLeslieProgramChange = [weak = self](int channel0, int program) {
        if (channel0 == 0 && program >= 52 && program <= 54)
            post(weak, [=](ConsoleMidiHandlers& h) { h.applyLeslieProgramChange(channel0, program); });
    };
    input.onDeviceConnected = [](const juce::String& name) {
        std::cout << "New MIDI device connected: " << name << std::endl;
    };
    learn.onValue = [weak = self](const juce::String& elementId, float value) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyLearnedValue(elementId, value); });
    };
    // A key is lit while its note sounds, whoever holds it (learned notes
    // too): the on-screen sources light their own channels at once, and this
    // one shows what sounds, in the order it began and ended.
    notes.onSoundingChanged = [weak = self](int manual, int note, bool sounding) {
        post(weak, [=](ConsoleMidiHandlers& h) { h.applyKeyboardNote(manual, note, sounding ? 127 : 0, mirroredNoteChannel); });
    };
    // A note held by several sources is recorded as it sounds: struck by the
    // first, ended by the last, on the manual's channel.
    notes.onPlayed = [record = recordEvent](int manual, int note, int velocity) {
        if (!record)
            return;
        const int channel = manual + 1;
        record(velocity > 0 ? juce::MidiMessage::noteOn(channel, note, static_cast<juce::uint8>(velocity))
                            : juce::MidiMessage::noteOff(channel, note));
    };
}

void ConsoleMidiHandlers::updateUIFromMidi(const juce::String& elementId, float value)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyLearnedValue(elementId, value); });
}

void ConsoleMidiHandlers::updateUIFromRecording(const juce::String& elementId, float value)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyRecordedValue(elementId, value); });
}

void ConsoleMidiHandlers::updateKeyboardFromMidi(int channel0, int note, int velocity)
{
    post(self, [=](ConsoleMidiHandlers& h) {
        h.applyKeyboardNote(channel0, note, velocity, UIKeyboardNoteHandler::playbackChannel);
    });
}

void ConsoleMidiHandlers::mirrorKeyboardNote(int channel0, int note, int velocity)
{
    post(self, [=](ConsoleMidiHandlers& h) { h.applyKeyboardNote(channel0, note, velocity, mirroredNoteChannel); });
}

bool ConsoleMidiHandlers::isRunning() const { return engine != nullptr && engine->isRunning(); }

void ConsoleMidiHandlers::applyLearnedValue(const juce::String& elementId, float value)
{
    applyValue(elementId, value, true);
}

void ConsoleMidiHandlers::applyRecordedValue(const juce::String& elementId, float value)
{
    applyValue(elementId, value, false);
}

void ConsoleMidiHandlers::applyValue(const juce::String& elementId, float value, bool received)
{
    const auto* control = ConsoleControls::findLearned(elementId);
    if (control == nullptr)
        return;
    const auto reaction = received ? ControlBoard::Reaction::asReceived : ControlBoard::Reaction::asLearned;
    moveAndSend(*control, ConsoleControls::positionFromLearned(*control, value), reaction);
    if (isRunning() && control->id == "expression" && received)
        applyEqLink(value);
}

void ConsoleMidiHandlers::moveAndSend(const ControlDefinition& control, double position, ControlBoard::Reaction reaction)
{
    ConsoleControls::moveAndSend(engine, control, position, board, reaction);
}

void ConsoleMidiHandlers::applyProgramChangeReached()
{
    resendPending->store(false);
    if (sendEveryControl)
        sendEveryControl();
}

void ConsoleMidiHandlers::applyEqLink(float value)
{
    if (!getExpressionEqLink)
        return;
    const auto link = getExpressionEqLink();
    const auto reaction = ControlBoard::Reaction::asReceived;
    if (const auto position = link.highPosition(value))
        moveAndSend(*ConsoleControls::find("eqHigh"), *position, reaction);
    if (const auto position = link.midPosition(value))
        moveAndSend(*ConsoleControls::find("eqMid"), *position, reaction);
}

void ConsoleMidiHandlers::applyKeyboardNote(int channel0, int note, int velocity, int stateChannel)
{
    if (!isManualChannel(channel0) || !getKeyboardState || !juce::isPositiveAndBelow(note, 128))
        return;
    auto* state = getKeyboardState(static_cast<ManualType>(channel0));
    if (state == nullptr)
        return;
    if (velocity < 1)
        state->noteOff(stateChannel, note, 0.0f);
    else if (stateChannel == mirroredNoteChannel || !isSilent || !isSilent())
        state->noteOn(stateChannel, note, juce::jmin(127, velocity) / 127.0f);
    else if (onSilentPress)
        onSilentPress();  // played back into an organ that cannot sound: no key lights
}

template <typename KeyFor>
void ConsoleMidiHandlers::pressPresetKeys(int channel0, KeyFor keyFor)
{
    if (!getPresetKeyOptions || !pressPresetKey)
        return;
    // Both keyboards are offered every message, the upper first.
    for (auto manual : presetManuals) {
        const auto options = getPresetKeyOptions(manual);
        if (!options || channel0 != (options->midiChannel >= 0 ? options->midiChannel : static_cast<int>(manual)))
            continue;
        if (const int key = keyFor(*options); key >= 0)
            pressPresetKey(manual, key);
    }
}

void ConsoleMidiHandlers::applyPresetNote(int channel0, int note, int velocity)
{
    if (velocity <= 0)
        return;
    pressPresetKeys(channel0, [note](const PresetKeyOptions& o) {
        const int key = note - o.noteMin;
        return o.receiveMidiNotes && key >= 0 && note <= o.noteMax && key <= 11 ? key : -1;
    });
}

void ConsoleMidiHandlers::applyPresetProgramChange(int channel0, int program)
{
    if (program < 0 || program > 8)
        return;
    pressPresetKeys(channel0, [program](const PresetKeyOptions& o) { return o.receiveProgramChange ? program + 1 : -1; });
}

void ConsoleMidiHandlers::applyLeslieProgramChange(int channel0, int program)
{
    if (channel0 != 0 || program < 52 || program > 54 || !isLeslieProgramChangeMode || !isLeslieProgramChangeMode())
        return;
    // 52 stop, 53 slow, 54 fast
    moveAndSend(*ConsoleControls::find("leslie"), program - 52, ControlBoard::Reaction::asReceived);
}
