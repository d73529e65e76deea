// Who holds each note of each manual: the on-screen keyboards (each source
// that plays their keyboard state on a channel of its own: the mouse, the
// computer keys, playback) and each MIDI input and channel. A note sounds
// from the first holder's press until the last holder lets go, so the engine
// hears it struck once and released once, whatever mix of sources held it.
// Any thread: one lock keeps the engine's notes in the order of the holds.
#pragma once

#include "engine_host/CorvantheAudioEngine.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class NoteHolders {
public:
    struct Holder {
        bool onScreen = false;
        juce::String device;  // the MIDI input; empty for the on-screen keyboards
        int channel = 0;      // the MIDI channel, or the keyboard state's channel
        int note = 0;         // the note as received from MIDI; 0 on screen
        bool operator==(const Holder& other) const;
    };
    static Holder screen(int stateChannel) { return { true, {}, stateChannel, 0 }; }
    static Holder midi(const juce::String& device, int channel, int note) { return { false, device, channel, note }; }

    // The facade is not owned and may be null.
    explicit NoteHolders(CorvantheAudioEngine* engine);

    // The note starts sounding with its first holder; a holder that holds it
    // already strikes it again.
    void press(int manual, int note, const Holder& holder, int velocity);
    // The note ends when its last holder lets go; nothing for a holder that
    // does not hold it.
    void release(int manual, int note, const Holder& holder);
    // Panic, playback stopped, a restarted engine: every note ends (the
    // engine's all-notes-off while it runs) and every hold is forgotten, so
    // the next press of any source strikes its note afresh.
    void releaseAll();

    // While nothing can sound (the owner says when): a press holds and
    // strikes nothing, so nothing lights its key, and onSilentPress is called
    // on the pressing thread.
    void setSilent(bool nothingSounds) { silent = nothingSounds; }
    bool isSilent() const { return silent; }
    std::function<void()> onSilentPress;

    // A note started (true) or stopped sounding; called with the lock held,
    // on the thread that changed it, so calls come in the order of the sound.
    std::function<void(int manual, int note, bool sounding)> onSoundingChanged;
    // Each note-on (velocity above 0, a restrike too) and note-off the
    // manual's sound is given, in that order, with the lock held: what a
    // recording of it keeps.
    std::function<void(int manual, int note, int velocity)> onPlayed;

    static constexpr int numManuals = 3;

private:
    static bool isNote(int manual, int note);
    std::vector<Holder>& holdersOf(int manual, int note);

    CorvantheAudioEngine* const engine;
    std::mutex lock;
    std::array<std::vector<Holder>, numManuals * 128> held;
    std::atomic<bool> silent { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoteHolders)
};
