// The controller-function table: every module parameter that MIDI can move
// is a named function with a fixed id. Modules register a handler under a
// name while they build; callers reach it by name or id, and every change is
// recorded in the running state and offered to an optional change hook.
// Which MIDI controller moves which function is the host's business: it
// learns of each registration through the registration hook.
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

using control_change_hook = void (*)(int id, const char* name, unsigned char value, cc_assignment* assignments,
                                     void* user);
// Told of every registration (a null handler unregisters), before the
// function table changes.
using control_registration_hook = void (*)(int id, const char* name, control_function handler, void* module,
                                           void* user);

constexpr int numCCFunctions = 69;
constexpr int functionTableSlots = 128;

struct control_function_table {
    control_function_entry functions[functionTableSlots];  // by id; 69..127 stay empty
    control_change_hook change_hook;
    void* change_hook_user;
    control_registration_hook registration_hook;
    void* registration_user;
    running_config* running_state;  // not owned
};

// Empty table (every slot empty, no hooks); null when out of memory.
control_function_table* allocControlFunctions(running_config* state);
// Empties every slot and frees every assignment list; the hooks stay.
void clearControlFunctions(control_function_table* t);
void freeControlFunctions(control_function_table* t);  // accepts null

// Names match by prefix in id order, so "reverb.mix-preset" finds reverb.mix.
int getCCFunctionId(const char* name);
const char* getCCFunctionName(int id);
int getCCFunctionCount();  // the 69 names and the closing null entry

void emptyControlFunction(void* module, unsigned char value);
void clearEntry(control_function_entry& e);

// Registers (or, with a null handler, unregisters) a module's handler.
void useMIDIControlFunction(control_function_table* t, const char* name, control_function handler, void* module);
// Calls a function as if its controller had moved; values above 127 give 127
// (of their low eight bits).
void callMIDIControlFunction(control_function_table* t, const char* name, int value);
// A module reports a change that did not go through the handler.
void notifyControlChangeById(control_function_table* t, unsigned id, unsigned value);
void notifyControlChangeByName(control_function_table* t, const char* name, unsigned value);
// Records a change made through a controller (the handler already ran).
void recordControllerChange(control_function_table* t, int id, unsigned char value);
void setControlFunctionCallback(control_function_table* t, control_change_hook hook, void* user);
void setControlRegistrationHook(control_function_table* t, control_registration_hook hook, void* user);

// Appends a (channel, controller) node to a function's list; false when out of memory.
bool addAssignment(control_function_table* t, int id, uint8_t channel, uint8_t controller);
// Removes and frees the first node of a function's list with this pair.
void removeAssignment(control_function_table* t, int id, uint8_t channel, uint8_t controller);
void clearAssignments(control_function_table* t);

// True when the slot holds a handler that a module registered.
inline bool hasHandler(const control_function_entry& e)
{
    return e.handler != nullptr && e.handler != emptyControlFunction;
}
