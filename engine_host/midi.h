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

// True when the slot holds a handler that a module registered.
inline bool hasHandler(const control_function_entry& e)
{
    return e.handler != nullptr && e.handler != emptyControlFunction;
}
