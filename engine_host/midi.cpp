#include "midi.h"

#include "../engine/state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every name is listed before any shorter name that is its prefix, so that
// prefix matching finds each full name itself.
static const char* const ccFuncNames[] = {
    "upper.drawbar16", "upper.drawbar513", "upper.drawbar8", "upper.drawbar4", "upper.drawbar223",
    "upper.drawbar2", "upper.drawbar135", "upper.drawbar113", "upper.drawbar1",
    "lower.drawbar16", "lower.drawbar513", "lower.drawbar8", "lower.drawbar4", "lower.drawbar223",
    "lower.drawbar2", "lower.drawbar135", "lower.drawbar113", "lower.drawbar1",
    "pedal.drawbar16", "pedal.drawbar513", "pedal.drawbar8", "pedal.drawbar4", "pedal.drawbar223",
    "pedal.drawbar2", "pedal.drawbar135", "pedal.drawbar113", "pedal.drawbar1",
    "percussion.enable", "percussion.decay", "percussion.harmonic", "percussion.volume",
    "vibrato.knob", "vibrato.routing", "vibrato.upper", "vibrato.lower",
    "swellpedal1", "swellpedal2",
    "rotary.speed-preset", "rotary.speed-toggle", "rotary.speed-select",
    "whirl.horn.filter.a.type", "whirl.horn.filter.a.hz", "whirl.horn.filter.a.q", "whirl.horn.filter.a.gain",
    "whirl.horn.filter.b.type", "whirl.horn.filter.b.hz", "whirl.horn.filter.b.q", "whirl.horn.filter.b.gain",
    "whirl.drum.filter.type", "whirl.drum.filter.hz", "whirl.drum.filter.q", "whirl.drum.filter.gain",
    "whirl.horn.brakepos", "whirl.drum.brakepos",
    "whirl.horn.acceleration", "whirl.horn.deceleration", "whirl.drum.acceleration", "whirl.drum.deceleration",
    "overdrive.enable", "overdrive.character", "overdrive.inputgain", "overdrive.outputgain",
    "xov.ctl_biased_fb2", "xov.ctl_biased_fb", "xov.ctl_biased_gfb", "xov.ctl_biased", "xov.ctl_sagtobias",
    "reverb.mix", "convolution.mix",
    nullptr,
};

static_assert(sizeof(ccFuncNames) / sizeof(ccFuncNames[0]) == numCCFunctions + 1);

static void clearEntry(control_function_entry& e)
{
    e.handler = emptyControlFunction;
    e.module = nullptr;
    e.id = -1;
}

static void freeAssignments(control_function_entry& e)
{
    cc_assignment* a = e.assignments;
    while (a) {
        cc_assignment* next = a->next;
        free(a);
        a = next;
    }
    e.assignments = nullptr;
}

midicfg_module* allocMidiCfg(running_config* state)
{
    auto* m = static_cast<midicfg_module*>(calloc(1, sizeof(midicfg_module)));
    if (!m)
        return nullptr;
    m->upper_channel = 0;
    m->lower_channel = 1;
    m->pedal_channel = 2;
    m->running_state = state;
    return m;
}

void initControllerTable(midicfg_module* m)
{
    for (int i = 0; i < 128; ++i) {
        clearEntry(m->upper_cc_table[i]);
        clearEntry(m->lower_cc_table[i]);
        clearEntry(m->pedal_cc_table[i]);
        clearEntry(m->function_table[i]);
        freeAssignments(m->function_table[i]);
    }
    memset(m->upper_cc_map, ccNone, sizeof m->upper_cc_map);
    memset(m->lower_cc_map, ccNone, sizeof m->lower_cc_map);
    memset(m->pedal_cc_map, ccNone, sizeof m->pedal_cc_map);
    memset(m->cc_flags, 0, sizeof m->cc_flags);
}

void freeMidiCfg(midicfg_module* m)
{
    if (!m)
        return;
    for (auto& e : m->function_table)
        freeAssignments(e);
    free(m);
}

int getCCFunctionId(const char* name)
{
    if (!name)
        return -1;
    for (int i = 0; ccFuncNames[i]; ++i)
        if (strncmp(name, ccFuncNames[i], strlen(ccFuncNames[i])) == 0)
            return i;
    return -1;
}

const char* getCCFunctionName(int id)
{
    return id >= 0 && id < numCCFunctions ? ccFuncNames[id] : nullptr;
}

int getCCFunctionCount()
{
    return numCCFunctions + 1;
}

void emptyControlFunction(void*, unsigned char) {}

void useMIDIControlFunction(midicfg_module* m, const char* name, control_function handler, void* module)
{
    const int id = getCCFunctionId(name);
    if (id < 0)
        return;

    const uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    control_function_entry* tables[] = { m->upper_cc_table, m->lower_cc_table, m->pedal_cc_table };
    for (int manual = 0; manual < 3; ++manual) {
        const uint8_t cc = maps[manual][id];
        if (cc > 127)
            continue;
        control_function_entry& slot = tables[manual][cc];
        if (handler) {
            if (hasHandler(slot))
                fprintf(stderr, "midi:WARNING, multiple allocation of controller %d!\n", cc);
            slot.handler = handler;
            slot.module = module;
            slot.id = static_cast<int8_t>(id);
        } else {
            clearEntry(slot);
        }
    }

    control_function_entry& fn = m->function_table[id];
    if (hasHandler(fn))
        fprintf(stderr, "midi:WARNING, multiple allocation of control-function %s!\n", name);
    fn.handler = handler;
    fn.module = module;
    fn.id = static_cast<int8_t>(id);
}

void callMIDIControlFunction(midicfg_module* m, const char* name, int value)
{
    const int id = getCCFunctionId(name);
    if (id < 0)
        return;
    control_function_entry& fn = m->function_table[id];
    if (!hasHandler(fn))
        return;
    const unsigned low = static_cast<unsigned>(value) & 0xFF;
    const unsigned char v = static_cast<unsigned char>(low < 127 ? low : 127);
    fn.handler(fn.module, v);
    rc_add_midicc(m->running_state, id, v);
    if (m->change_hook)
        m->change_hook(id, ccFuncNames[id], v, fn.assignments, m->change_hook_user);
}

void notifyControlChangeById(midicfg_module* m, unsigned id, unsigned value)
{
    if (id >= numCCFunctions || !hasHandler(m->function_table[id]))
        return;
    rc_add_midicc(m->running_state, static_cast<int>(id), static_cast<int>(value & 0xFF));
    if (m->change_hook)
        m->change_hook(static_cast<int>(id), ccFuncNames[id], static_cast<unsigned char>(value & 0x7F),
                       m->function_table[id].assignments, m->change_hook_user);
}

void notifyControlChangeByName(midicfg_module* m, const char* name, unsigned value)
{
    const int id = getCCFunctionId(name);
    if (id >= 0)
        notifyControlChangeById(m, static_cast<unsigned>(id), value);
}

void setControlFunctionCallback(midicfg_module* m, control_change_hook hook, void* user)
{
    m->change_hook = hook;
    m->change_hook_user = hook ? user : nullptr;
}

uint8_t getCtrlFlag(midicfg_module* m, unsigned channel, unsigned controller)
{
    if (channel > 15 || controller > 127)
        return 0;
    return m->cc_flags[channel][controller];
}
