/*
 * Records the latest controller values in an array indexed by function id, and configuration pairs
 * in a linked list. The list ends in an empty entry, which rc_add_cfg fills when a new key
 * arrives, so the loops over pairs stop at the entry without a successor. Reporting by callback or
 * by printing walks the values first, then the pairs. The start values go out by name through the
 * controls and are not written to the record here.
 */
#include "state.h"

#include "controlFunctions.h"
#include "cfgParser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// The zeroed entry has null next, name and value, which is what marks it as the tail.
static running_config_entry* newTail()
{
    return static_cast<running_config_entry*>(calloc(1, sizeof(running_config_entry)));
}

running_config* allocRunningConfig()
{
    auto* rc = static_cast<running_config*>(calloc(1, sizeof(running_config)));
    if (!rc)
        return nullptr;
    rc->count = getCCFunctionCount();
    rc->values = static_cast<int*>(malloc(sizeof(int) * static_cast<size_t>(rc->count)));
    rc->entries = newTail();
    // Either allocation may be the one that failed; free accepts null, so one path releases both.
    if (!rc->values || !rc->entries) {
        free(rc->values);
        free(rc->entries);
        free(rc);
        return nullptr;
    }
    // -1 lies outside the 0..255 that rc_add_midicc stores, so it cannot be mistaken for a value.
    for (int i = 0; i < rc->count; ++i)
        rc->values[i] = -1;
    return rc;
}

void freeRunningConfig(running_config* rc)
{
    if (!rc)
        return;
    running_config_entry* e = rc->entries;
    while (e) {
        // The link is read before its entry is freed; the tail's null strings are harmless to
        // free.
        running_config_entry* next = e->next;
        free(e->name);
        free(e->value);
        free(e);
        e = next;
    }
    free(rc->values);
    free(rc);
}

void rc_add_midicc(running_config* rc, int id, int value)
{
    if (!rc || id < 0 || id >= rc->count)
        return;
    // Keeps the low eight bits: 300 is stored as 44, and -1 as 255 rather than as the unset mark.
    rc->values[id] = value & 0xFF;
}

void rc_add_cfg(running_config* rc, const configfile_context* cfg)
{
    if (!rc || !cfg || !cfg->name)
        return;
    const char* value = cfg->value ? cfg->value : "";
    running_config_entry* e = rc->entries;
    // Stops before the tail, whose null name must not reach strcmp.
    for (; e->next; e = e->next) {
        if (strcmp(e->name, cfg->name) == 0) {
            // Copying before freeing keeps the old value when memory is short.
            char* copy = strdup(value);
            if (!copy)
                return;
            free(e->value);
            e->value = copy;
            return;
        }
    }
    // e is the tail: it becomes the pair only once its successor exists, so a
    // failed allocation leaves the list well formed.
    running_config_entry* tail = newTail();
    char* name = strdup(cfg->name);
    char* copy = strdup(value);
    if (!tail || !name || !copy) {
        free(tail);
        free(name);
        free(copy);
        return;
    }
    e->name = name;
    e->value = copy;
    e->next = tail;
}

// Needs a non-null record, unlike the add functions. A callback tells pairs from controller values
// by id -1.
void rc_loop_state(running_config* rc, rc_loop_callback cb, void* user)
{
    for (int id = 0; id < rc->count; ++id)
        if (rc->values[id] != -1)
            cb(id, getCCFunctionName(id), nullptr, static_cast<unsigned char>(rc->values[id]), user);
    for (running_config_entry* e = rc->entries; e->next; e = e->next)
        cb(-1, e->name, e->value, 0, user);
}

void rc_dump_state(running_config* rc)
{
    for (int id = 0; id < rc->count; ++id)
        if (rc->values[id] != -1)
            printf("  rc_ccf (\"%s\", %d); // id:%d\n", getCCFunctionName(id), rc->values[id], id);
    for (running_config_entry* e = rc->entries; e->next; e = e->next)
        printf("  rc_cfg (\"%s\", \"%s\");\n", e->name, e->value);
}

void initRunningConfig(running_config*, control_function_table* controls)
{
    static const struct {
        const char* name;
        unsigned value;
    } startValues[] = {
        { "lower.drawbar16", 0 }, { "lower.drawbar513", 80 }, { "lower.drawbar8", 0 },
        { "lower.drawbar4", 127 }, { "lower.drawbar223", 127 }, { "lower.drawbar2", 127 },
        { "lower.drawbar135", 127 }, { "lower.drawbar113", 127 }, { "lower.drawbar1", 127 },
        { "pedal.drawbar16", 0 }, { "pedal.drawbar8", 32 },
        { "vibrato.routing", 0 }, { "vibrato.upper", 0 }, { "vibrato.lower", 0 }, { "vibrato.knob", 0 },
        { "percussion.enable", 0 }, { "percussion.volume", 0 }, { "percussion.decay", 0 },
        { "percussion.harmonic", 0 },
        { "overdrive.enable", 0 }, { "overdrive.character", 0 },
        { "reverb.mix", 12 },
        { "swellpedal1", 127 },
        { "rotary.speed-select", 60 },
    };
    for (const auto& s : startValues)
        notifyControlChangeByName(controls, s.name, s.value);
}
