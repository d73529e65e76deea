// What a recorded controller message moves when a recording plays back: the
// inverse of the messages the console records for its own controls, each
// value turned back into the learned value (0..1) that puts the control
// where it was when the message was recorded.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

struct PlayedBackControl {
    juce::String id;
    float value = 0.0f;  // as a learned value: 0..1

    bool operator==(const PlayedBackControl& other) const { return id == other.id && value == other.value; }
};

namespace RecordedControls {

// Nothing for a message that is not one the console records for a control
// (other channels and controllers, the panic's all-notes-off, notes).
std::optional<PlayedBackControl> fromRecorded(const juce::MidiMessage& message);

} // namespace RecordedControls
