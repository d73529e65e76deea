// Running state: the last value given to each controller function and every
// configuration key a module claimed, in order of first appearance.
#pragma once

struct configfile_context;
struct control_function_table;

struct running_config_entry {
    running_config_entry* next;  // null only in the empty tail
    char* name;
    char* value;
};

struct running_config {
    int count;    // getCCFunctionCount()
    int* values;  // by function id; -1 = never set
    running_config_entry* entries;  // always ends in an empty tail
};

using rc_loop_callback = void (*)(int id, const char* name, const char* valueText, unsigned char value, void* user);

running_config* allocRunningConfig();
void freeRunningConfig(running_config* rc);
void initRunningConfig(running_config* rc, control_function_table* controls);
void rc_add_midicc(running_config* rc, int id, int value);
void rc_add_cfg(running_config* rc, const configfile_context* cfg);
void rc_loop_state(running_config* rc, rc_loop_callback cb, void* user);
void rc_dump_state(running_config* rc);
