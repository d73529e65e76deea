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
    memset(m->struck_key, noKey, sizeof m->struck_key);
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

/* ---- keyboard mapping ------------------------------------------------------ */

namespace {
constexpr int upperFirstKey = 0, upperLastKey = 60;
constexpr int lowerFirstKey = 64, lowerLastKey = 124;
constexpr int pedalFirstKey = 128, pedalLastKey = 159;
// Offsets that put MIDI note 36 (lower, upper) and 24 (pedals) on a manual's first key.
constexpr int upperKeyOffset = -36, lowerKeyOffset = 28, pedalKeyOffset = 104;

// Shifts are ints that any caller may set, so sums are formed in long long.
void storeKey(uint8_t* table, int note, long long key, int firstKey, int lastKey)
{
    if (key >= firstKey && key <= lastKey)
        table[note] = static_cast<uint8_t>(key);
}

int clampNote(int note)
{
    return note < 0 ? 0 : note > 128 ? 128 : note;
}
} // namespace

void loadKeyTableA(midicfg_module* m)
{
    uint8_t* table = m->upper_key_table;
    memset(table, noKey, 128);
    const long long t0 = m->transpose;

    int s = 0;
    if (m->pedal_split >= 1) {
        s = m->pedal_split;
        for (int n = 0; n < clampNote(s); ++n)
            storeKey(table, n, n + t0 + m->pedal_split_transpose + pedalKeyOffset, pedalFirstKey, pedalLastKey);
    }
    int t = s;
    if (m->lower_split > s) {
        for (int n = clampNote(s); n < clampNote(m->lower_split); ++n)
            storeKey(table, n, n + t0 + m->lower_split_transpose + lowerKeyOffset, lowerFirstKey, lowerLastKey);
        t = m->lower_split;
    }
    const long long u = t >= 1 ? m->upper_split_transpose : m->upper_transpose;
    for (int n = clampNote(t); n < 128; ++n)
        storeKey(table, n, n + t0 + u + upperKeyOffset, upperFirstKey, upperLastKey);
}

// Lower and pedal tables never map note 0.
void loadKeyTableB(midicfg_module* m)
{
    memset(m->lower_key_table, noKey, 128);
    for (int n = 1; n < 128; ++n)
        storeKey(m->lower_key_table, n, n + static_cast<long long>(m->transpose) + m->lower_transpose + lowerKeyOffset,
                 lowerFirstKey, lowerLastKey);
}

void loadKeyTableC(midicfg_module* m)
{
    memset(m->pedal_key_table, noKey, 128);
    for (int n = 1; n < 128; ++n)
        storeKey(m->pedal_key_table, n, n + static_cast<long long>(m->transpose) + m->pedal_transpose + pedalKeyOffset,
                 pedalFirstKey, pedalLastKey);
}

void initMidiTables(midicfg_module* m)
{
    loadKeyTableA(m);
    loadKeyTableB(m);
    loadKeyTableC(m);
    for (int c = 0; c < 16; ++c) {
        m->channel_key_table[c] = nullptr;
        m->channel_cc_table[c] = nullptr;
    }
    // A later manual on the same channel takes it over.
    m->channel_key_table[m->upper_channel & 15] = m->upper_key_table;
    m->channel_key_table[m->lower_channel & 15] = m->lower_key_table;
    m->channel_key_table[m->pedal_channel & 15] = m->pedal_key_table;
    m->channel_cc_table[m->upper_channel & 15] = m->upper_cc_table;
    m->channel_cc_table[m->lower_channel & 15] = m->lower_cc_table;
    m->channel_cc_table[m->pedal_channel & 15] = m->pedal_cc_table;
}

void setKeyboardTranspose(midicfg_module* m, int semitones)
{
    m->transpose = semitones;
    loadKeyTableA(m);
    loadKeyTableB(m);
    loadKeyTableC(m);
}

void setMIDINoteShift(midicfg_module* m, int semitones)
{
    setKeyboardTranspose(m, semitones);
}

void setKeyboardTransposeA(midicfg_module* m, int semitones)
{
    m->upper_transpose = semitones;
    loadKeyTableA(m);
}

void setKeyboardTransposeB(midicfg_module* m, int semitones)
{
    m->lower_transpose = semitones;
    loadKeyTableB(m);
}

void setKeyboardTransposeC(midicfg_module* m, int semitones)
{
    m->pedal_transpose = semitones;
    loadKeyTableC(m);
}

void setKeyboardSplitMulti(midicfg_module* m, int mask, int pedal_split, int lower_split,
                           int pedal_split_transpose, int lower_split_transpose, int upper_split_transpose)
{
    if (mask & splitPedalNote)
        m->pedal_split = pedal_split;
    if (mask & splitLowerNote)
        m->lower_split = lower_split;
    if (mask & splitPedalTranspose)
        m->pedal_split_transpose = pedal_split_transpose;
    if (mask & splitLowerTranspose)
        m->lower_split_transpose = lower_split_transpose;
    if (mask & splitUpperTranspose)
        m->upper_split_transpose = upper_split_transpose;
    loadKeyTableA(m);
}

/* ---- controller assignments ------------------------------------------------ */

bool addAssignment(midicfg_module* m, int id, uint8_t channel, uint8_t controller)
{
    if (id < 0 || id >= numCCFunctions)
        return false;
    auto* node = static_cast<cc_assignment*>(malloc(sizeof(cc_assignment)));
    if (!node)
        return false;
    node->next = nullptr;
    node->channel = channel;
    node->controller = controller;
    cc_assignment** tail = &m->function_table[id].assignments;
    while (*tail)
        tail = &(*tail)->next;
    *tail = node;
    return true;
}

void removeAssignment(midicfg_module* m, int id, uint8_t channel, uint8_t controller)
{
    if (id < 0 || id >= numCCFunctions)
        return;
    for (cc_assignment** link = &m->function_table[id].assignments; *link; link = &(*link)->next) {
        cc_assignment* node = *link;
        if (node->channel == channel && node->controller == controller) {
            *link = node->next;
            free(node);
            return;
        }
    }
}

namespace {
enum : uint8_t { onUpper = 1, onLower = 2, onPedals = 4, onAll = 7 };

struct DefaultMapping {
    const char* function;
    uint8_t controller;
    uint8_t manuals;
};

// Order matters: percussion.enable on controller 80 replaces 66 in the upper
// map, while its list keeps both upper assignments.
const DefaultMapping defaultMap[] = {
    { "swellpedal1", 7, onAll },
    { "swellpedal2", 11, onAll },
    { "upper.drawbar16", 70, onUpper }, { "upper.drawbar513", 71, onUpper }, { "upper.drawbar8", 72, onUpper },
    { "upper.drawbar4", 73, onUpper }, { "upper.drawbar223", 74, onUpper }, { "upper.drawbar2", 75, onUpper },
    { "upper.drawbar135", 76, onUpper }, { "upper.drawbar113", 77, onUpper }, { "upper.drawbar1", 78, onUpper },
    { "lower.drawbar16", 70, onLower }, { "lower.drawbar513", 71, onLower }, { "lower.drawbar8", 72, onLower },
    { "lower.drawbar4", 73, onLower }, { "lower.drawbar223", 74, onLower }, { "lower.drawbar2", 75, onLower },
    { "lower.drawbar135", 76, onLower }, { "lower.drawbar113", 77, onLower }, { "lower.drawbar1", 78, onLower },
    { "pedal.drawbar16", 70, onPedals }, { "pedal.drawbar513", 71, onPedals }, { "pedal.drawbar8", 72, onPedals },
    { "pedal.drawbar4", 73, onPedals }, { "pedal.drawbar223", 74, onPedals }, { "pedal.drawbar2", 75, onPedals },
    { "pedal.drawbar135", 76, onPedals }, { "pedal.drawbar113", 77, onPedals }, { "pedal.drawbar1", 78, onPedals },
    { "rotary.speed-preset", 1, onAll },
    { "rotary.speed-toggle", 64, onAll },
    { "reverb.mix", 91, onUpper },
    { "percussion.enable", 66, onAll },
    { "percussion.enable", 80, onUpper },
    { "percussion.volume", 81, onUpper },
    { "percussion.decay", 82, onUpper },
    { "percussion.harmonic", 83, onUpper },
    { "vibrato.routing", 95, onUpper },
    { "vibrato.knob", 92, onUpper },
    { "vibrato.lower", 31, onUpper },
    { "vibrato.upper", 30, onUpper },
    { "overdrive.enable", 65, onAll },
    { "overdrive.character", 93, onUpper },
    { "convolution.mix", 94, onUpper },
};
} // namespace

void midiPrimeControllerMapping(midicfg_module* m)
{
    uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    const uint8_t channels[] = { m->upper_channel, m->lower_channel, m->pedal_channel };
    for (const DefaultMapping& row : defaultMap) {
        const int id = getCCFunctionId(row.function);
        if (id < 0) {
            fprintf(stderr, "Unrecognized controller function name:'%s'\n", row.function);
            continue;
        }
        for (int manual = 0; manual < 3; ++manual) {
            if (!(row.manuals & (1 << manual)))
                continue;
            maps[manual][id] = row.controller;
            addAssignment(m, id, channels[manual], row.controller);
        }
    }
}

void rebuildControllerTables(midicfg_module* m)
{
    const uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    control_function_entry* tables[] = { m->upper_cc_table, m->lower_cc_table, m->pedal_cc_table };
    for (int manual = 0; manual < 3; ++manual) {
        for (int cc = 0; cc < 128; ++cc)
            clearEntry(tables[manual][cc]);
        for (int id = 0; id < numCCFunctions; ++id) {
            const control_function_entry& fn = m->function_table[id];
            const uint8_t cc = maps[manual][id];
            if (cc > 127 || !hasHandler(fn))
                continue;
            control_function_entry& slot = tables[manual][cc];
            slot.handler = fn.handler;
            slot.module = fn.module;
            slot.id = static_cast<int8_t>(id);
        }
    }
}
