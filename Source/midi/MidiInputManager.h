// The one receiver of MIDI from outside. It opens the input devices, takes
// every message on the driver's thread, gives notes and programme changes to
// the organ's divisions by the routing rules and plays them (notes through
// the note holders, programme changes on the engine facade), and hands
// every routed message to the learn manager, which turns controllers and
// learned messages into control changes.
//
// Each input, channel and note is a holder of the notes it struck (the note
// holders play them): a note-off releases exactly what its note-on struck,
// whatever the routing became in between, and only this input's hold of it;
// notes still held when their input closes are released.
// Device scans run on the message thread and open new inputs one after
// another; devices are told apart by name and identifier, so one that comes
// back under a new identifier is reopened.
#pragma once

#include "ManualConfigManager.h"
#include "MidiDeviceProvider.h"
#include "MidiLearnManager.h"
#include "NoteHolders.h"

#include "common/Scheduler.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

class MidiInputManager : public juce::MidiInputCallback, private MidiPortReceiver {
public:
    // No input open yet; the first device scan is due 1.5 seconds later.
    // Notes are played through the holders, programme changes on the engine.
    MidiInputManager(MidiLearnManager& learnManager, CorvantheAudioEngine& engine, NoteHolders& notes,
                     MidiDeviceProvider& devices = MidiDeviceProvider::system(),
                     Scheduler& scheduler = Scheduler::system());
    // Closes every input first, so no message arrives after it returns.
    ~MidiInputManager() override;

    // MIDI thread: every message but clock, start, stop and active sensing,
    // before anything else is done with it.
    std::function<void(const juce::MidiMessage&)> onRawMidi;
    // MIDI thread: every note-on with a velocity above 0, as received, before routing.
    std::function<void(int channel0, int note, int velocity)> onNoteOn;
    // MIDI thread: every programme change, the second right after the first.
    std::function<void(int channel0, int program)> onProgramChange;
    std::function<void(int channel0, int program)> onLeslieProgramChange;
    // Message thread: a scan opened an input it had not seen before.
    std::function<void(const juce::String& deviceName)> onDeviceConnected;
    // MIDI thread: a note-on or note-off that no division played or
    // released, as received.
    std::function<void(const juce::MidiMessage&)> onUnroutedNote;
    // MIDI thread: a programme change given to a division's engine programmes.
    std::function<void(ManualType manual, int program)> onRoutedProgramChange;

    // Read on the MIDI thread for every controller: every value reaches the
    // learn manager as 127 - value. Not stored; every start begins with it off.
    std::atomic<bool> invertAllCC { false };

    // Null routes channel 1, 2 and 3 to upper, lower and pedal.
    void setManualConfigManager(ManualConfigManager* routing);

    // Message thread. Closes every input, then opens the listed positions of
    // the current device list; other positions and failed opens are skipped.
    void setMidiInputs(const juce::Array<int>& deviceIndices);
    // The same for remembered devices: each is found by its identifier, or
    // failing that by its name.
    void setMidiInputDevices(const juce::Array<juce::MidiDeviceInfo>& devices);
    // Stops and deletes every open input, releasing the notes they hold.
    void clearMidiInputs();
    juce::StringArray getActiveDeviceNames() const;
    juce::Array<juce::MidiDeviceInfo> getActiveDevices() const;
    // The devices the system lists now.
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const;

    // Stores the flag, then scans.
    void setAutoDetectEnabled(bool enabled);
    bool isAutoDetectEnabled() const { return autoDetect; }
    // Message thread; nothing while auto-detect is off.
    void detectAndOpenAllMidiDevices();

    // Driver thread.
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void processIncoming(const juce::String& deviceName, const juce::MidiMessage& message);

    // The divisions that take a message of this channel (1-16), device and
    // note, in increasing order.
    juce::Array<ManualType> getTargetManuals(int channel, const juce::String& deviceName, int note) const;
    // The note a division plays, or -1 when the transpose puts it outside 0..127.
    int applyOctaveTranspose(int note, int manual) const;
    // What a message (a controller, or a routed note or programme change)
    // moves through the learned mappings now, inverted as arriving
    // controllers are. Any thread.
    std::optional<MidiLearnManager::LearnedValue> learnedValueOf(const juce::MidiMessage& message) const;

private:
    // The divisions one note went to and the notes they played.
    struct Struck {
        int count = 0;
        ManualType manual[3];
        int note[3];
        bool contains(ManualType m, int n) const;
        void add(ManualType m, int n);
    };
    struct HeldKey {
        juce::String device;
        int channel;
        int note;
        bool operator<(const HeldKey& other) const;
        NoteHolders::Holder holder() const { return NoteHolders::midi(device, channel, note); }
    };
    struct OpenInput {
        juce::MidiDeviceInfo device;
        std::unique_ptr<MidiInputPort> port;
    };

    void handleMidiFromDevice(const juce::String& deviceName, const juce::MidiMessage& message) override;
    // A controller as the learn manager is given it: inverted where its
    // mapping or the global switch says so; any other message as it is.
    juce::MidiMessage asLearnManagerTakes(const juce::MidiMessage& message) const;
    static bool takes(const ManualConfiguration& rule, int channel, const juce::String& deviceName, int note);
    Struck route(int channel, const juce::String& deviceName, int note) const;
    // Whether a division played, or released, the note.
    bool noteOn(const juce::String& deviceName, int channel, int note, int velocity);
    bool noteOff(const juce::String& deviceName, int channel, int note);
    void release(const Struck& struck, const NoteHolders::Holder& holder);
    void releaseHeldNotes(const juce::StringArray& deviceNames);

    void openInput(const juce::MidiDeviceInfo& device);
    // Stops and deletes the inputs the predicate picks; returns their names.
    template <typename Predicate>
    juce::StringArray closeInputsWhere(Predicate isGone);
    void processDeviceChanges(const juce::Array<juce::MidiDeviceInfo>& devices);
    void openMidiDeviceAsync(const juce::String& identifier, const juce::String& name, bool isNew);

    MidiLearnManager& learnManager;
    CorvantheAudioEngine& engine;
    NoteHolders& notes;
    MidiDeviceProvider& devices;
    Scheduler& scheduler;
    std::atomic<ManualConfigManager*> routing { nullptr };

    // Message thread only; the MIDI thread never takes the device lock.
    juce::CriticalSection deviceLock;
    std::vector<OpenInput> openInputs;
    juce::Array<juce::MidiDeviceInfo> knownDevices;
    bool autoDetect = true;

    std::mutex heldLock;
    std::map<HeldKey, Struck> heldNotes;

    JUCE_DECLARE_WEAK_REFERENCEABLE(MidiInputManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputManager)
};
