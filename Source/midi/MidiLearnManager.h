// The learned MIDI mappings: which incoming message moves which console
// control. Every routed message reaches handleMidiMessage on the MIDI thread;
// in learning mode the next controller, note or programme change becomes the
// mapping of the control being learned, otherwise a fitting message becomes a
// 0..1 value for its control and an unmapped note is passed on for display.
// One lock guards the list and the learning state; no callback runs under it.
#pragma once

#include "MidiMapping.h"

#include "common/FileStore.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <optional>

class MidiLearnManager {
public:
    using MidiMapping = ::MidiMapping;
    using MidiMessageType = ::MidiMessageType;

    MidiLearnManager();

    // All three run on the MIDI thread; whatever they do to components they post.
    std::function<void(const juce::String& elementId, float value)> onValue;
    std::function<void(const MidiMapping& mapping)> onLearned;
    // Channel 0-15 (the division for routed notes), velocity 0 for a note-off.
    std::function<void(int channel0, int note, int velocity)> onUnmappedNote;

    void startLearning(const juce::String& elementId);
    void stopLearning();
    bool isLearning() const;
    juce::String getLearningElementId() const;

    // MIDI thread.
    void handleMidiMessage(const juce::MidiMessage& message);

    // Replaces, in its place, the first mapping of the same control, or appends.
    void addMapping(const MidiMapping& mapping);
    void createMapping(const juce::String& elementId, MidiMessageType type, int midiChannel, int midiNumber);
    void removeMapping(const juce::String& elementId);
    std::optional<MidiMapping> getMapping(const juce::String& elementId) const;
    juce::Array<MidiMapping> getAllMappings() const;
    void setMappingInverted(const juce::String& elementId, bool inverted);
    void clearAllMappings();
    void createDefaultMappings();
    MidiMapping getDefaultMapping(const juce::String& elementId) const;
    struct LearnedValue {
        juce::String elementId;
        float value = 0.0f;  // 0..1
    };
    // What this message would pass to onValue now: the first fitting
    // mapping's control and its value; nothing while learning or when no
    // mapping fits. Any thread.
    std::optional<LearnedValue> valueFor(const juce::MidiMessage& message) const;
    // Whether the first controller mapping of this channel (0-15) and number
    // is inverted; MIDI thread, without copying the list.
    bool isControllerInverted(int channel0, int controller) const;

    // True when the file parsed and replaced the list; a missing file or one
    // that does not parse leaves the list as it was. The manager remembers a
    // file that failed so the first save over it keeps it as .bad.
    bool loadFromFile(const juce::File& file);
    // Writes the whole list, creating the folder.
    juce::Result saveToFile(const juce::File& file);
    // Where the last save moved a file that had failed to load; empty when none.
    juce::File getKeptCopy() const;
    // After a failed save, true the first time it is asked until a save works.
    bool takeWriteFailureToTell() { return guardedFile != nullptr && guardedFile->takeFailureToTell(); }

    // midi_mappings.xml in the per-user folder.
    static juce::File getMappingsFile();

private:
    GuardedFile& guardFor(const juce::File& file);
    // The first mapping of this message's channel (1-16), kind and number;
    // null when there is none or it is empty. The lock is held.
    const MidiMapping* fitFor(int channel, int type, int number) const;

    mutable juce::CriticalSection lock;
    bool learning = false;
    juce::String learningId;
    juce::Array<MidiMapping> mappings;
    // Message thread only.
    std::unique_ptr<GuardedFile> guardedFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiLearnManager)
};
