/*
 * Converts lists of MIDI assignments to and from XML, and builds the default assignments from the
 * console's control table. Reading passes each entry through addOrReplace, so the list it returns
 * holds at most one mapping per identifier. Both ways of getting defaults share one conversion
 * from a table entry to a mapping.
 */
#include "MidiMapping.h"

#include "common/CheckedNumbers.h"
#include "controls/ConsoleControls.h"

juce::String MidiMapping::getDescription() const
{
    static const char* const typeNames[] = { "CC", "Note On", "Note Off", "PC" };
    // The names stand in MidiMessageType's order. The bounds check matters because fromXml can
    // leave a type of -1 or 4, which gives an empty name here instead of an index outside the
    // array.
    const juce::String type = juce::isPositiveAndBelow(messageType, 4) ? typeNames[messageType] : "";
    return type + " " + juce::String(midiNumber) + " Ch" + juce::String(midiChannel + 1) + (inverted ? " [INV]" : "");
}

namespace MidiMappingFile {

void addOrReplace(juce::Array<MidiMapping>& mappings, const MidiMapping& mapping)
{
    for (auto& existing : mappings) {
        if (existing.elementId == mapping.elementId) {
            existing = mapping;
            return;
        }
    }
    mappings.add(mapping);
}

juce::Array<MidiMapping> fromXml(const juce::XmlElement& root)
{
    juce::Array<MidiMapping> mappings;
    for (const auto* element : root.getChildIterator()) {
        if (element->isTextElement())
            continue;
        MidiMapping m;
        m.elementId = element->getStringAttribute("ElementId");
        // Clamped one past the values that can fit a message, so an out-of-range
        // entry still never fits one and the arithmetic stays small.
        using CheckedNumbers::readIntAttribute;
        // A channel of 99 becomes 16, just past the last valid 15, so it stays recognisably out of
        // range instead of turning into channel 15.
        m.midiChannel = readIntAttribute(*element, "MidiChannel", 0, -1, 16);
        m.messageType = readIntAttribute(*element, "MessageType", 0, -1, 4);
        m.midiNumber = readIntAttribute(*element, "MidiNumber", 0, -1, 128);
        m.inverted = element->getBoolAttribute("Inverted", false);
        // Entries without an ElementId all share the empty identifier, so they collapse into one
        // empty mapping.
        addOrReplace(mappings, m);
    }
    return mappings;
}

std::unique_ptr<juce::XmlElement> toXml(const juce::Array<MidiMapping>& mappings)
{
    auto root = std::make_unique<juce::XmlElement>("MidiMappings");
    for (const auto& m : mappings) {
        auto* element = root->createNewChildElement("Mapping");
        element->setAttribute("ElementId", m.elementId);
        element->setAttribute("MidiChannel", m.midiChannel);
        element->setAttribute("MessageType", m.messageType);
        element->setAttribute("MidiNumber", m.midiNumber);
        element->setAttribute("Inverted", m.inverted ? 1 : 0);
    }
    return root;
}

} // namespace MidiMappingFile

namespace DefaultMidiMappings {

namespace {

MidiMapping defaultOf(const ControlDefinition& control)
{
    // The values fill MidiMapping's fields by position, so reordering its int fields would swap
    // them silently. Table channel 1 is stored as 0.
    return { control.id, control.defaultChannel - 1, static_cast<int>(MidiMessageType::ControlChange),
             control.defaultController, false };
}

} // namespace

juce::Array<MidiMapping> all()
{
    juce::Array<MidiMapping> mappings;
    for (const auto& control : ConsoleControls::table())
        if (control.defaultController >= 0)
            mappings.add(defaultOf(control));
    return mappings;
}

MidiMapping forControl(const juce::String& elementId)
{
    // The default carries the identifier as given.
    const auto* control = ConsoleControls::findLearned(elementId);
    // Both cases return an empty elementId, which callers can test with isEmpty().
    if (control == nullptr || control->defaultController < 0)
        return {};
    auto mapping = defaultOf(*control);
    mapping.elementId = elementId;
    return mapping;
}

} // namespace DefaultMidiMappings
