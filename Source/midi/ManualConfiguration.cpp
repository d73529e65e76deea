/*
 * Converts the routing records of the three divisions to and from JSON. The ManualConfigFile
 * functions walk the divisions by index and leave each record to ManualConfiguration. Reading
 * begins with defaultFor, so a division missing from the file gets its own default channel and
 * note range.
 */
#include "ManualConfiguration.h"

#include "common/CheckedNumbers.h"

namespace {

// The position is the record's index and the text is its key in the file; changing either would
// attach saved settings to the wrong division or lose them.
const char* const divisionNames[] = { "upper", "lower", "pedal" };

// Out-of-range values are clamped to bounds that behave as every value beyond
// them does: a channel of 0 or 17 matches nothing, a transpose of 11 octaves
// moves every note out of 0..127, a range bound of -1 or 128 lies past every note.
constexpr int channelLow = 0, channelHigh = 17;
// 11 octaves are 132 semitones: note 127 drops to -5 and note 0 rises to 132.
constexpr int transposeLimit = 11;
constexpr int noteLow = -1, noteHigh = 128;

} // namespace

juce::var ManualConfiguration::toJSON() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty("midiChannel", midiChannel);
    object->setProperty("octaveTranspose", octaveTranspose);
    object->setProperty("midiDevice", midiDevice);
    object->setProperty("noteMin", noteMin);
    object->setProperty("noteMax", noteMax);
    // The var shares ownership by reference count, so the unique_ptr must let go of the object.
    return juce::var(object.release());
}

ManualConfiguration ManualConfiguration::fromJSON(const juce::var& value, int defaultChannel, int defaultNoteMin,
                                                  int defaultNoteMax)
{
    // Channel and range come from the caller because they differ by division.
    ManualConfiguration config;
    config.midiChannel = defaultChannel;
    config.noteMin = defaultNoteMin;
    config.noteMax = defaultNoteMax;
    const auto* object = value.getDynamicObject();
    if (object == nullptr)
        return config;
    using CheckedNumbers::readIntVar;
    config.midiChannel = readIntVar(object->getProperty("midiChannel"), defaultChannel, channelLow, channelHigh);
    config.octaveTranspose = readIntVar(object->getProperty("octaveTranspose"), 0, -transposeLimit, transposeLimit);
    // An absent property would read as an empty string, so the record's initial device is replaced
    // only when the file has one.
    if (object->hasProperty("midiDevice"))
        config.midiDevice = object->getProperty("midiDevice").toString();
    config.noteMin = readIntVar(object->getProperty("noteMin"), defaultNoteMin, noteLow, noteHigh);
    config.noteMax = readIntVar(object->getProperty("noteMax"), defaultNoteMax, noteLow, noteHigh);
    return config;
}

ManualConfiguration ManualConfiguration::defaultFor(int manual)
{
    ManualConfiguration config;
    // Channels count from 1 here: divisions 0, 1 and 2 get channels 1, 2 and 3.
    config.midiChannel = manual + 1;
    if (manual == 2) {
        // The pedal takes 26 notes, C1 to C#3 as getNoteNameWithOctave names them.
        config.noteMin = 24;
        config.noteMax = 49;
    }
    return config;
}

namespace ManualConfigFile {

ManualConfigurations fromJSON(const juce::var& root)
{
    ManualConfigurations configs;
    for (int d = 0; d < 3; ++d) {
        const auto defaults = ManualConfiguration::defaultFor(d);
        // A missing key gives a void var, which the record's fromJSON answers with the defaults
        // passed here.
        configs[static_cast<size_t>(d)] = ManualConfiguration::fromJSON(root[divisionNames[d]], defaults.midiChannel,
                                                                        defaults.noteMin, defaults.noteMax);
    }
    return configs;
}

juce::var toJSON(const ManualConfigurations& configs)
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (int d = 0; d < 3; ++d)
        object->setProperty(divisionNames[d], configs[static_cast<size_t>(d)].toJSON());
    return juce::var(object.release());
}

} // namespace ManualConfigFile
