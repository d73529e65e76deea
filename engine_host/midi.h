// The MIDI configuration: the table of named controller functions, the
// per-manual controller tables that dispatch reaches in one step, and the
// keyboard mapping (channels, transposes, splits, note-to-key tables).
#pragma once

#include <cstdint>

struct running_config;

using control_function = void (*)(void* module, unsigned char value);

// The (channel, controller) pairs given to one function, appended at the tail.
struct cc_assignment {
    cc_assignment* next;
    uint8_t channel;  // 0-based
    uint8_t controller;
};

struct control_function_entry {
    control_function handler;  // emptyControlFunction when empty; null once unregistered
    void* module;
    int8_t id;  // -1 when empty
    cc_assignment* assignments;  // function table only
};

using control_change_hook = void (*)(int id, const char* name, unsigned char value, cc_assignment* assignments, void* user);

constexpr int numCCFunctions = 69;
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
    control_function_entry function_table[128];  // by function id; 69..127 stay empty
    control_function_entry* channel_cc_table[16];  // null: controllers ignored

    uint8_t cc_flags[16][128];  // bit 0: invert the value before dispatch

    control_change_hook change_hook;
    void* change_hook_user;
    running_config* running_state;  // not owned

    // The key each held note struck, by channel and note (ccNone = none), so
    // a note-off releases that key even when splits or transposes changed
    // while the note was held.
    uint8_t struck_key[16][128];
};

constexpr uint8_t ccFlagInvert = 1;

midicfg_module* allocMidiCfg(running_config* state);
void initControllerTable(midicfg_module* m);
void freeMidiCfg(midicfg_module* m);

int getCCFunctionId(const char* name);
const char* getCCFunctionName(int id);
int getCCFunctionCount();

void useMIDIControlFunction(midicfg_module* m, const char* name, control_function handler, void* module);
void emptyControlFunction(void* module, unsigned char value);
void callMIDIControlFunction(midicfg_module* m, const char* name, int value);
void notifyControlChangeById(midicfg_module* m, unsigned id, unsigned value);
void notifyControlChangeByName(midicfg_module* m, const char* name, unsigned value);
void setControlFunctionCallback(midicfg_module* m, control_change_hook hook, void* user);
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

// Appends a (channel, controller) node to a function's list; false when out of memory.
bool addAssignment(midicfg_module* m, int id, uint8_t channel, uint8_t controller);
// Removes and frees the first node of a function's list with this pair.
void removeAssignment(midicfg_module* m, int id, uint8_t channel, uint8_t controller);

struct configfile_context;
struct config_doc_row;
int midiConfig(midicfg_module* m, const configfile_context* cfg);
const config_doc_row* midiDoc();

// True when the slot holds a handler that a module registered.
inline bool hasHandler(const control_function_entry& e)
{
    return e.handler != nullptr && e.handler != emptyControlFunction;
}
