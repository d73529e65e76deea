// The console's controls as every client reaches them (preset keys, the
// phone, learned MIDI, the recorder): by identifier, positions as the control
// table gives them. The console's widget board is the one board; message
// thread only.
#pragma once

#include <juce_core/juce_core.h>

class ControlBoard {
public:
    // What a move does to the control's own change handler.
    enum class Reaction {
        // As a learned value moves it: a slider with an asynchronous change
        // notification (its handler then sends, logs and records), a switch
        // without one, the rotary switch by its position, repainted.
        asLearned,
        // As asLearned, for a move a message from a MIDI input made: the
        // slider's handler sends and logs but records nothing, since the
        // recorder kept the message itself.
        asReceived,
        // Placed only: no handler sends or records.
        none,
    };

    virtual ~ControlBoard() = default;

    // An unknown identifier moves nothing.
    virtual void moveControl(const juce::String& id, double position, Reaction reaction) = 0;
    // An unknown identifier reads 0.
    virtual double controlPosition(const juce::String& id) const = 0;
};
