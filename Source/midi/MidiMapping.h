// One learned assignment of a MIDI message to a console control, the default
// assignments, and the XML form of midi_mappings.xml.
#pragma once

#include <juce_core/juce_core.h>

enum class MidiMessageType { ControlChange = 0, NoteOn = 1, NoteOff = 2, ProgramChange = 3 };

struct MidiMapping {
    juce::String elementId;  // the control; empty stands for "no mapping"
    int midiChannel = 0;     // 0-15, the message's channel - 1
    int messageType = 0;     // a MidiMessageType value
    int midiNumber = 0;      // controller, note or programme number
    bool inverted = false;   // controller values arrive as 127 - value

    // "CC 70 Ch1", "Note On 60 Ch2 [INV]".
    juce::String getDescription() const;
    bool isEmpty() const { return elementId.isEmpty(); }
    bool operator==(const MidiMapping&) const = default;
};

namespace MidiMappingFile {

// The mappings of a parsed midi_mappings.xml: every child of the root, whatever
// the tags, in order; a later entry for the same control replaces the earlier
// one in its place. Missing or non-numeric numbers read as 0.
juce::Array<MidiMapping> fromXml(const juce::XmlElement& root);
std::unique_ptr<juce::XmlElement> toXml(const juce::Array<MidiMapping>& mappings);

// Adds a mapping, or replaces in its place the first one of the same control.
void addOrReplace(juce::Array<MidiMapping>& mappings, const MidiMapping& mapping);

} // namespace MidiMappingFile

namespace DefaultMidiMappings {

// The 32 default mappings, all controllers, none inverted, in their order.
juce::Array<MidiMapping> all();
// The default of one control, carrying the given identifier; an empty
// mapping for a control without one.
MidiMapping forControl(const juce::String& elementId);

} // namespace DefaultMidiMappings
