// Passes the notes of one on-screen keyboard state to the manual's note
// holders (each channel of the state a holder of its own: the mouse, the
// computer keys, playback), which play them and tell the recorder. A
// note-on repeated on its channel within 10 ms, with no note-off between, is a
// double trigger and is dropped; a key struck again after its release always
// sounds, and chords pass whole. Notes on displayOnlyChannel only light keys:
// that channel shows what sounds from elsewhere.
#pragma once

#include "NoteHolders.h"

#include "common/Scheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <bitset>

class UIKeyboardNoteHandler : public juce::MidiKeyboardState::Listener {
public:
    // The holders are not owned and may be null; the clock gives milliseconds.
    UIKeyboardNoteHandler(NoteHolders* notes, int manual, const Scheduler& clock = Scheduler::system());
    ~UIKeyboardNoteHandler() override;

    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    // The channels of a keyboard state, one per source that plays it.
    static constexpr int mouseChannel = 1;
    static constexpr int computerKeyChannel = 2;
    static constexpr int playbackChannel = 3;
    static constexpr int displayOnlyChannel = 16;
    static constexpr juce::uint32 repeatWindowMs = 10;

    NoteHolders* notes;
    const int manual;

private:
    static bool isPlayed(int midiChannel, int note);

    const Scheduler& clock;
    std::array<juce::uint32, 128> lastNoteOnTime {};
    std::array<std::bitset<128>, 16> held;  // by channel: on since its last note-off

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UIKeyboardNoteHandler)
};
