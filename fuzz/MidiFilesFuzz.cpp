// Feeds arbitrary bytes to the readers of manual_config.json and
// midi_mappings.xml, through the file layer's parsing. Whatever a file holds,
// the records read from it stay in their ranges, and writing them and
// reading them back gives them again, so a save never turns what was read
// into something else.
#include "common/FileStore.h"
#include "ManualConfiguration.h"
#include "MidiMapping.h"

#include <cstddef>
#include <cstdint>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void manualConfig(const juce::MemoryBlock& data)
{
    const auto root = FileStore::parseJsonObject(data.toString());
    if (root.getDynamicObject() == nullptr)
        return;
    const auto configs = ManualConfigFile::fromJSON(root);
    for (const auto& c : configs) {
        check(c.midiChannel >= 0 && c.midiChannel <= 17);
        check(c.octaveTranspose >= -11 && c.octaveTranspose <= 11);
        check(c.noteMin >= -1 && c.noteMin <= 128 && c.noteMax >= -1 && c.noteMax <= 128);
    }
    juce::var again;
    check(juce::JSON::parse(juce::JSON::toString(ManualConfigFile::toJSON(configs), true, 15), again).wasOk());
    check(ManualConfigFile::fromJSON(again) == configs);
}

void midiMappings(const juce::MemoryBlock& data)
{
    const auto xml = FileStore::parseXml(data.toString());
    if (xml == nullptr)
        return;
    const auto mappings = MidiMappingFile::fromXml(*xml);
    juce::StringArray ids;
    for (const auto& m : mappings) {
        check(!ids.contains(m.elementId));
        ids.add(m.elementId);
        check(m.midiChannel >= -1 && m.midiChannel <= 16);
        check(m.messageType >= -1 && m.messageType <= 4);
        check(m.midiNumber >= -1 && m.midiNumber <= 128);
        const auto fallback = DefaultMidiMappings::forControl(m.elementId);
        check(fallback.isEmpty() || (fallback.elementId == m.elementId && fallback.midiNumber >= 1 && fallback.midiNumber <= 92));
    }
    const auto written = MidiMappingFile::toXml(mappings)->toString();
    const auto back = juce::XmlDocument::parse(written);
    check(back != nullptr);
    check(MidiMappingFile::fromXml(*back) == mappings);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::MemoryBlock bytes(data, size);
    manualConfig(bytes);
    midiMappings(bytes);
    return 0;
}
