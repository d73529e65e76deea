/*
 * Maps controller-function names to fixed ids and routes value changes through a table indexed by
 * them. A module registers its handler by name; a later call by name runs the handler, records the
 * value in the running state and then informs the change hook. The notify and record functions
 * skip the handler, for changes that have already taken effect. Each slot also owns a linked list
 * of controller assignments, which registration leaves alone and which is freed with the table.
 */
#include "controlFunctions.h"

#include "state.h"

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

// An id is an index into both this list and the function table, so a name added or removed without
// adjusting numCCFunctions fails to compile. The extra entry is the closing null.
static_assert(sizeof(ccFuncNames) / sizeof(ccFuncNames[0]) == numCCFunctions + 1);

// Leaves the assignment list as it is; whoever wants it gone calls freeList as well.
void clearEntry(control_function_entry& e)
{
    e.handler = emptyControlFunction;
    e.module = nullptr;
    e.id = -1;
}

static void freeList(control_function_entry& e)
{
    cc_assignment* a = e.assignments;
    while (a) {
        // Read before the node is freed, since its link is gone afterwards.
        cc_assignment* next = a->next;
        free(a);
        a = next;
    }
    e.assignments = nullptr;
}

control_function_table* allocControlFunctions(running_config* state)
{
    auto* t = static_cast<control_function_table*>(calloc(1, sizeof(control_function_table)));
    if (!t)
        return nullptr;
    t->running_state = state;
    // Relies on the zeroed memory: freeList finds null lists in the new slots, and the hooks,
    // which clearing does not touch, start out null.
    clearControlFunctions(t);
    return t;
}

void clearControlFunctions(control_function_table* t)
{
    for (control_function_entry& e : t->functions) {
        clearEntry(e);
        freeList(e);
    }
}

void freeControlFunctions(control_function_table* t)
{
    if (!t)
        return;
    // The nodes are reachable only through the table, so they go first. The running state is not
    // owned and stays.
    clearAssignments(t);
    free(t);
}

int getCCFunctionId(const char* name)
{
    if (!name)
        return -1;
    // The first entry that is a prefix of name wins, so list order matters: with "upper.drawbar1"
    // ahead of "upper.drawbar16", the longer name would get the wrong id. "upper.drawbar12" has no
    // entry of its own and falls to "upper.drawbar1".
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

void useMIDIControlFunction(control_function_table* t, const char* name, control_function handler, void* module)
{
    const int id = getCCFunctionId(name);
    if (id < 0)
        return;
    // The hook runs while the slot still holds the previous handler, and gets the name as the
    // module spelled it, not the table's entry.
    if (t->registration_hook)
        t->registration_hook(id, name, handler, module, t->registration_user);

    control_function_entry& fn = t->functions[id];
    if (hasHandler(fn))
        fprintf(stderr, "midi:WARNING, multiple allocation of control-function %s!\n", name);
    // A null handler is stored as such; hasHandler then reports the slot as unused, and later
    // calls pass it over.
    fn.handler = handler;
    fn.module = module;
    fn.id = static_cast<int8_t>(id);
}

void callMIDIControlFunction(control_function_table* t, const char* name, int value)
{
    const int id = getCCFunctionId(name);
    if (id < 0)
        return;
    control_function_entry& fn = t->functions[id];
    if (!hasHandler(fn))
        return;
    // Only the low eight bits count, and they are capped at 127: 200 gives 127, 300 wraps to 44
    // and stays 44, -1 becomes 255 and gives 127.
    const unsigned low = static_cast<unsigned>(value) & 0xFF;
    const unsigned char v = static_cast<unsigned char>(low < 127 ? low : 127);
    fn.handler(fn.module, v);
    rc_add_midicc(t->running_state, id, v);
    if (t->change_hook)
        t->change_hook(id, ccFuncNames[id], v, fn.assignments, t->change_hook_user);
}

void notifyControlChangeById(control_function_table* t, unsigned id, unsigned value)
{
    // With an unsigned id, one comparison also rejects a negative number that was converted. A
    // function without a handler is neither recorded nor reported.
    if (id >= numCCFunctions || !hasHandler(t->functions[id]))
        return;
    rc_add_midicc(t->running_state, static_cast<int>(id), static_cast<int>(value & 0xFF));
    if (t->change_hook)
        t->change_hook(static_cast<int>(id), ccFuncNames[id], static_cast<unsigned char>(value & 0x7F),
                       t->functions[id].assignments, t->change_hook_user);
}

void notifyControlChangeByName(control_function_table* t, const char* name, unsigned value)
{
    const int id = getCCFunctionId(name);
    if (id >= 0)
        notifyControlChangeById(t, static_cast<unsigned>(id), value);
}

// Needs no registered handler, unlike the notify functions, and passes the hook a null assignment
// list instead of the function's own.
void recordControllerChange(control_function_table* t, int id, unsigned char value)
{
    if (id < 0 || id >= numCCFunctions)
        return;
    rc_add_midicc(t->running_state, id, value);
    if (t->change_hook)
        t->change_hook(id, ccFuncNames[id], value, nullptr, t->change_hook_user);
}

void setControlFunctionCallback(control_function_table* t, control_change_hook hook, void* user)
{
    t->change_hook = hook;
    t->change_hook_user = hook ? user : nullptr;
}

void setControlRegistrationHook(control_function_table* t, control_registration_hook hook, void* user)
{
    t->registration_hook = hook;
    t->registration_user = hook ? user : nullptr;
}

// Also false for an id outside 0 to 68. Duplicates are not looked for: adding a pair twice makes
// two nodes, and removeAssignment takes out one per call.
bool addAssignment(control_function_table* t, int id, uint8_t channel, uint8_t controller)
{
    if (id < 0 || id >= numCCFunctions)
        return false;
    auto* node = static_cast<cc_assignment*>(malloc(sizeof(cc_assignment)));
    if (!node)
        return false;
    node->next = nullptr;
    node->channel = channel;
    node->controller = controller;
    // Walks the links rather than the nodes, so an empty list needs no special case: tail then
    // points at the head pointer itself.
    cc_assignment** tail = &t->functions[id].assignments;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return true;
}

void removeAssignment(control_function_table* t, int id, uint8_t channel, uint8_t controller)
{
    if (id < 0 || id >= numCCFunctions)
        return;
    // link is the pointer that leads to the node, so unlinking the first node updates the head in
    // the same way as any other.
    for (cc_assignment** link = &t->functions[id].assignments; *link; link = &(*link)->next) {
        cc_assignment* node = *link;
        if (node->channel == channel && node->controller == controller) {
            *link = node->next;
            free(node);
            return;
        }
    }
}

// Handlers, modules and ids stay registered; only the lists are emptied.
void clearAssignments(control_function_table* t)
{
    for (control_function_entry& e : t->functions)
        freeList(e);
}
