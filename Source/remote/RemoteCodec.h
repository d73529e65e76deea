// The remote-control wire format: one JSON object per line over TCP. Turns a
// received line into a typed command and each organ message into its line.
// Free of sockets and of JUCE, so the fuzzer builds it alone; everything here
// must hold against any bytes a peer on the network sends.
#pragma once

#include "controls/ManualDrawbars.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvanthe {

struct RemoteCommand {
    enum class Type { connect, drawbar, percussion, vibrato, leslie, volume, effect, preset, heartbeat, requestState };

    Type type = Type::heartbeat;
    // Only the fields of the command's type are read; the others keep these
    // values. Integers are clamped to int and reals to 0..1 by the parser.
    std::string secret, param, effect, action;
    int clientPort = 0;
    int manual = 0;
    int index = 0;
    int value = 0;
    float realValue = 0.0f;
};

class RemoteCodec {
public:
    RemoteCodec() = delete;

    static constexpr size_t maxLineBytes = 4096;
    static constexpr int maxNesting = 16;

    // A line without its line feed. Nothing for a blank line, text that is
    // not UTF-8 or not one JSON object, nesting past maxNesting, or an
    // unknown type.
    static std::optional<RemoteCommand> parse(std::string_view line);

    // Deepest bracket or brace nesting outside strings, counted without
    // parsing; stops counting once past limit.
    static int nestingDepth(std::string_view text, int limit);

    // Organ-to-phone lines, each ended by one line feed.
    static std::string connected();
    static std::string invalidSecret();
    static std::string heartbeatAck();
    static std::string drawbarsState(int manual, const std::array<int, manualDrawbars>& values);
    static std::string percussionState(bool on, int volume, int decay, int harmonic);
    static std::string vibratoState(bool upper, bool lower, int vibratoType);
    static std::string leslieState(bool enable, int speed, bool brake);
    static std::string volumesState(float master, float expression, float swell);
    static std::string effectsState(bool reverbEnable, float reverbMix, bool odEnable, float odAmount);
    static std::string presetState(int bank, int upper, int lower);
};

} // namespace corvanthe
