// MIDI event dispatch on the audio thread: notes to tone-generator keys,
// controllers to controller functions, programme changes to the programme
// table. Nothing here allocates, locks or writes messages.
#pragma once

#include <cstddef>
#include <cstdint>

struct midi_targets;

enum midi_event_type { MIDI_NOTEON = 1, MIDI_NOTEOFF = 2, MIDI_PROGRAMCHANGE = 3, MIDI_CONTROLCHANGE = 4 };

struct midi_event {
    int type;  // midi_event_type
    uint8_t channel;  // 0..15
    uint8_t number;   // note or controller; 0 for a programme change
    uint8_t value;    // velocity, controller value or programme number
};

// One message of 2 or 3 raw bytes; anything else is dropped.
void parse_raw_midi_data(const midi_targets* targets, const uint8_t* bytes, size_t length);
void process_midi_event(const midi_targets* targets, const midi_event* event);
// Releases every key, as controllers 120 and 123 do.
void midi_panic(const midi_targets* targets);
