// The rule by which incoming MIDI notes are given to one division of the
// organ, and the JSON form of the three rules in manual_config.json.
#pragma once

#include <juce_core/juce_core.h>

#include <array>

struct ManualConfiguration {
    int midiChannel = 1;      // 1-16 as MIDI messages number it; any other value matches nothing
    int octaveTranspose = 0;  // the division plays note + 12 x octaveTranspose
    juce::String midiDevice;  // a piece of the device's name, any case; empty: every device
    int noteMin = 36;         // incoming notes taken, inclusive, before the transpose
    int noteMax = 97;

    juce::var toJSON() const;
    // A member that is missing or not a finite number takes its default; a
    // value that is not an object gives the defaults.
    static ManualConfiguration fromJSON(const juce::var& value, int defaultChannel, int defaultNoteMin,
                                        int defaultNoteMax);
    // The default rule of upper (0), lower (1) or pedal (2).
    static ManualConfiguration defaultFor(int manual);

    bool operator==(const ManualConfiguration&) const = default;
};

// Upper, lower and pedal, in the order of the file.
using ManualConfigurations = std::array<ManualConfiguration, 3>;

namespace ManualConfigFile {

// The records of a parsed manual_config.json object; a division whose member
// is missing or not an object gets its default.
ManualConfigurations fromJSON(const juce::var& root);
juce::var toJSON(const ManualConfigurations& configs);

} // namespace ManualConfigFile
