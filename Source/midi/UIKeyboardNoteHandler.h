// Passes the notes of one on-screen keyboard state to the engine facade (the
// manual as its channel) and to the recorder (MIDI channel manual + 1). A
// note-on repeated for the same note within 10 ms is dropped, so a double
// trigger sounds once while chords pass whole. Notes on displayOnlyChannel only
// light keys: a MIDI-input note mirrored on the keyboard has already reached
// the engine and the recording.
#pragma once

#include "common/Scheduler.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>
#include <functional>

class UIKeyboardNoteHandler : public juce::MidiKeyboardState::Listener {
public:
    // The facade is not owned and may be null; the clock gives milliseconds.
    UIKeyboardNoteHandler(CorvantheAudioEngine* engine, int manual, const Scheduler& clock = Scheduler::system());
    ~UIKeyboardNoteHandler() override;

    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    static constexpr int displayOnlyChannel = 16;
    static constexpr juce::uint32 repeatWindowMs = 10;

    CorvantheAudioEngine* engine;
    const int manual;
    // Each note passed on goes here as a MIDI message (the recorder keeps it
    // while it records).
    std::function<void(const juce::MidiMessage&)> onRecord;

private:
    const Scheduler& clock;
    std::array<juce::uint32, 128> lastNoteOnTime {};
    std::bitset<128> hasPlayed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UIKeyboardNoteHandler)
};
