/*
 * Finds the console control recorded under a controller message's channel and number and turns the
 * message's value into a learned one; other messages and unknown pairs give nullopt.
 */
#include "RecordedControls.h"

#include "controls/ConsoleControls.h"

namespace RecordedControls {

std::optional<PlayedBackControl> fromRecorded(const juce::MidiMessage& message)
{
    if (!message.isController())
        return std::nullopt;
    const auto* control = ConsoleControls::findRecorded(message.getChannel(), message.getControllerNumber());
    if (control == nullptr)
        return std::nullopt;
    return PlayedBackControl { control->id, ConsoleControls::learnedFromRecorded(*control, message.getControllerValue()) };
}

} // namespace RecordedControls
