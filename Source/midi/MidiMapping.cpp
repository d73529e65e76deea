#include "MidiMapping.h"

#include "CheckedNumbers.h"
#include "ControlIds.h"

juce::String MidiMapping::getDescription() const
{
    static const char* const typeNames[] = { "CC", "Note On", "Note Off", "PC" };
    const juce::String type = juce::isPositiveAndBelow(messageType, 4) ? typeNames[messageType] : "";
    return type + " " + juce::String(midiNumber) + " Ch" + juce::String(midiChannel + 1) + (inverted ? " [INV]" : "");
}

namespace MidiMappingFile {

namespace {

// Clamped one past the values that can fit a message, so an out-of-range
// entry still never fits one and the arithmetic stays small.
int readNumber(const juce::XmlElement& element, const char* name, int lowest, int highest)
{
    const auto number = CheckedNumbers::parseInteger(element.getStringAttribute(name));
    return number ? CheckedNumbers::clampToInt(*number, lowest, highest) : 0;
}

} // namespace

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
        m.midiChannel = readNumber(*element, "MidiChannel", -1, 16);
        m.messageType = readNumber(*element, "MessageType", -1, 4);
        m.midiNumber = readNumber(*element, "MidiNumber", -1, 128);
        m.inverted = element->getBoolAttribute("Inverted", false);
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

struct NamedDefault {
    const char* elementId;
    int controller;  // on MIDI channel 1
};

const NamedDefault namedDefaults[] = {
    { "percOnOff", 80 }, { "percVol", 81 }, { "percDecay", 82 }, { "percHarm", 83 },
    { "vibUpper", 30 },  { "vibLower", 31 }, { "vibratoType", 92 }, { "keyclick", 20 },
    { "reverb", 91 },    { "expression", 11 }, { "leslie", 1 },
};

MidiMapping controller(const juce::String& elementId, int channel, int number)
{
    return { elementId, channel, static_cast<int>(MidiMessageType::ControlChange), number, false };
}

} // namespace

juce::Array<MidiMapping> all()
{
    juce::Array<MidiMapping> mappings;
    for (auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal })
        for (int i = 0; i < ControlIds::numDrawbars(manual); ++i)
            mappings.add(controller(ControlIds::drawbarId(manual, i), static_cast<int>(manual), 70 + i));
    for (const auto& d : namedDefaults)
        mappings.add(controller(d.elementId, 0, d.controller));
    return mappings;
}

MidiMapping forControl(const juce::String& elementId)
{
    // An identifier such as "upperDrawbar9" has a drawbar's prefix but no
    // drawbar's default, and goes on to the named ones (which it never matches).
    if (const auto drawbar = ControlIds::parseDrawbar(elementId);
        drawbar && drawbar->index < ControlIds::numDrawbars(drawbar->manual))
        return controller(elementId, static_cast<int>(drawbar->manual), 70 + drawbar->index);
    for (const auto& d : namedDefaults)
        if (elementId == d.elementId)
            return controller(elementId, 0, d.controller);
    return {};
}

} // namespace DefaultMidiMappings
