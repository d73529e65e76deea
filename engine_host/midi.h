// The MIDI configuration: which controller on which channel moves which
// controller function (per-manual maps and the controller tables that
// dispatch reaches in one step), and the keyboard mapping (channels,
// transposes, splits, note-to-key tables). The functions themselves live in
// the engine's controller-function table, which this record follows through
// its registration hook.
#pragma once

#include "../engine/controlFunctions.h"

#include <cstdint>

constexpr int ccNone = 255;  // map entry: the function answers to no controller

struct midicfg_module {
    uint8_t upper_channel, lower_channel, pedal_channel;

    int transpose;
    int upper_transpose;
    int upper_split_transpose;
    int pedal_split_transpose;
    int lower_split_transpose;
    int lower_transpose;
    int pedal_transpose;

    int pedal_split;
    int lower_split;

    uint8_t upper_key_table[128];
    uint8_t lower_key_table[128];
    uint8_t pedal_key_table[128];
    uint8_t* channel_key_table[16];  // null: notes on that channel are ignored

    uint8_t upper_cc_map[128];  // by function id: controller number or ccNone
    uint8_t lower_cc_map[128];
    uint8_t pedal_cc_map[128];

    control_function_entry upper_cc_table[128];  // by controller number
    control_function_entry lower_cc_table[128];
    control_function_entry pedal_cc_table[128];
    control_function_entry* channel_cc_table[16];  // null: controllers ignored

    uint8_t cc_flags[16][128];  // bit 0: invert the value before dispatch

    control_function_table* functions;  // not owned

    // The key each held note struck, by channel and note (ccNone = none), so
    // a note-off releases that key even when splits or transposes changed
    // while the note was held.
    uint8_t struck_key[16][128];
};

constexpr uint8_t ccFlagInvert = 1;

struct corvanthe_modules;
struct progs_module;

// What MIDI events reach: the engine's modules, this configuration and the
// programme table.
struct midi_targets {
    corvanthe_modules* modules;
    midicfg_module* midicfg;
    progs_module* progs;
};

// Follows the registrations of the given function table from now on; null
// when out of memory.
midicfg_module* allocMidiCfg(control_function_table* functions);
// Empties the controller tables, the maps, the flags and the function table
// (assignment lists included).
void initControllerTable(midicfg_module* m);
void freeMidiCfg(midicfg_module* m);  // accepts null; the function table stays

uint8_t getCtrlFlag(midicfg_module* m, unsigned channel, unsigned controller);

// Keyboard mapping. Keys: upper manual 0..60, lower 64..124, pedals 128..159.
constexpr uint8_t noKey = 255;  // key-table entry: the note plays nothing

void initMidiTables(midicfg_module* m);  // all three tables and the channel routing
void loadKeyTableA(midicfg_module* m);   // upper channel, with its split regions
void loadKeyTableB(midicfg_module* m);   // lower channel
void loadKeyTableC(midicfg_module* m);   // pedal channel
void setKeyboardTranspose(midicfg_module* m, int semitones);
void setMIDINoteShift(midicfg_module* m, int semitones);
void setKeyboardTransposeA(midicfg_module* m, int semitones);
void setKeyboardTransposeB(midicfg_module* m, int semitones);
void setKeyboardTransposeC(midicfg_module* m, int semitones);

// Mask bits of setKeyboardSplitMulti: which of the values to store.
constexpr int splitPedalNote = 1, splitLowerNote = 2, splitPedalTranspose = 4, splitLowerTranspose = 8,
              splitUpperTranspose = 16;
void setKeyboardSplitMulti(midicfg_module* m, int mask, int pedal_split, int lower_split,
                           int pedal_split_transpose, int lower_split_transpose, int upper_split_transpose);

// Default controller map; call after initControllerTable and before any
// module registers, since registration reads the maps.
void midiPrimeControllerMapping(midicfg_module* m);

// Makes the three controller tables follow the maps again for every
// registered function (after the configuration changed a map).
void rebuildControllerTables(midicfg_module* m);

struct configfile_context;
struct config_doc_row;
int midiConfig(midicfg_module* m, const configfile_context* cfg);
const config_doc_row* midiDoc();
