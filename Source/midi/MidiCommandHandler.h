// A second, simpler receiver of one MIDI input that drives the engine by a
// fixed table, without routing rules or MIDI learn: notes by channel,
// drawbar controllers, programme changes as switch commands. Nothing in the
// application creates one; the input and learn managers do this work there.
// It changes the engine only: no console control follows it.
#pragma once

#include "MidiDeviceProvider.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MidiCommandHandler : public juce::MidiInputCallback, private MidiPortReceiver {
public:
    // The console is accepted for the caller's sake and not used.
    MidiCommandHandler(CorvantheAudioEngine& engine, juce::Component& console,
                       MidiDeviceProvider& devices = MidiDeviceProvider::system());
    ~MidiCommandHandler() override;

    // Message thread. Closes the current input, then opens the device at that
    // position of the list, if there is one.
    void setMidiInput(int deviceIndex);
    void stopListening();
    bool isListening() const { return input != nullptr; }

    // Driver thread; a message without a source is ignored.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    // The table. Notes and plain controllers go to the engine's event ring on
    // the calling thread; the setters (drawbars, switches) are posted to the
    // message thread, where the facade's cached values live.
    void apply(const juce::MidiMessage& message);
    void handleNoteMessage(const juce::MidiMessage& message);
    void handleControlChange(const juce::MidiMessage& message);
    void handleProgramChange(const juce::MidiMessage& message);
    void handleDrawbarCC(int channel, int controller, int value);  // channel 1-16
    void handlePercussionPC(int programme);
    void handleVibratoPC(int programme);
    void handleRotaryPC(int programme);
    void handleAllNotesOff(const juce::MidiMessage& message);
    static float midiValueToFloat(int value) { return value / 127.0f; }

private:
    void handleMidiFromDevice(const juce::String& deviceName, const juce::MidiMessage& message) override;
    template <typename Setter>
    void post(Setter setter);

    CorvantheAudioEngine& engine;
    MidiDeviceProvider& devices;
    std::unique_ptr<MidiInputPort> input;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiCommandHandler)
    const juce::WeakReference<MidiCommandHandler> self { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiCommandHandler)
};
