// Preset-key presses from MIDI: called on the MIDI thread, each note-on and
// programme change is posted to the message thread and offered there to the
// upper keyboard and then the lower one (one message may press keys on both),
// by each keyboard's MIDI options as they stand then.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetKeyboard;

class PresetMidiRouter {
public:
    // Made on the message thread; either keyboard may be null.
    PresetMidiRouter(PresetKeyboard* upper, PresetKeyboard* lower);

    // Any thread; channels 0-based.
    void handleNoteOn(int channel, int note, int velocity) const;
    void handleProgramChange(int channel, int program) const;

private:
    // Copied into each posted call, which presses only keyboards still alive.
    const juce::Component::SafePointer<PresetKeyboard> upperKeyboard, lowerKeyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetMidiRouter)
};
