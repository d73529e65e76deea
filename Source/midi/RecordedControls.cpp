#include "RecordedControls.h"

#include "ConsoleControls.h"

namespace {

enum class Decode {
    fraction,  // value / 127: switches (127 on, 0 off), the rotary switch, knobs
    drawbar,   // recorded as (int)(position / 8 * 127): back to position / 8
    vibrato,   // one recorded value per selector position
};

struct Row {
    int channel;  // MIDI channel 1..16
    int firstController, lastController;
    const char* id;  // a drawbar's is its prefix, the index follows
    Decode decode;
};

// Channel and controller as the console's control road records them.
const Row rows[] = {
    { 1, 70, 78, "upperDrawbar", Decode::drawbar },
    { 2, 70, 78, "lowerDrawbar", Decode::drawbar },
    { 3, 70, 72, "pedalDrawbar", Decode::drawbar },
    { 1, 80, 80, "percOnOff", Decode::fraction },
    { 1, 81, 81, "percVol", Decode::fraction },
    { 1, 82, 82, "percDecay", Decode::fraction },
    { 1, 83, 83, "percHarm", Decode::fraction },
    { 1, 30, 30, "vibUpper", Decode::fraction },
    { 1, 31, 31, "vibLower", Decode::fraction },
    { 1, 1, 1, "leslie", Decode::fraction },
    { 2, 92, 92, "vibratoType", Decode::vibrato },
    { 2, 80, 80, "keyclick", Decode::fraction },
    { 2, 91, 91, "reverb", Decode::fraction },
    { 2, 11, 11, "expression", Decode::fraction },
};

float decode(Decode how, int value)
{
    switch (how) {
    case Decode::fraction:
        break;
    case Decode::drawbar:
        return static_cast<float>(juce::roundToInt(value * 8 / 127.0)) / 8.0f;
    case Decode::vibrato: {
        // A learned value v selects position (int)(v * 5), so the middle of
        // the position's fifth; the last position is v = 1.
        const int position = ConsoleControls::vibratoPositionFromRecorded(value);
        return juce::jmin(1.0f, (static_cast<float>(position) + 0.5f) / 5.0f);
    }
    }
    return static_cast<float>(value) / 127.0f;
}

} // namespace

namespace RecordedControls {

std::optional<PlayedBackControl> fromRecorded(const juce::MidiMessage& message)
{
    if (!message.isController())
        return std::nullopt;
    const int channel = message.getChannel();
    const int controller = message.getControllerNumber();
    for (const auto& row : rows) {
        if (row.channel != channel || controller < row.firstController || controller > row.lastController)
            continue;
        juce::String id(row.id);
        if (row.decode == Decode::drawbar)
            id << (controller - row.firstController);
        return PlayedBackControl { id, decode(row.decode, message.getControllerValue()) };
    }
    return std::nullopt;
}

} // namespace RecordedControls
