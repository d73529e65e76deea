/*
 * Keeps two sets of tables that a running MIDI dispatch reads with a single lookup: controller
 * slots derived from the per-manual maps, and note-to-key tables derived from the transposes and
 * splits. The maps and the shift fields are the source; the tables are recomputed from them, so a
 * change to a source field takes effect once its table is loaded or rebuilt. Handlers arrive
 * through the registration hook set at allocation, or are copied from the function table by the
 * rebuild. The expected order is allocation, emptying of the maps, default mapping, then
 * registration of modules. The channel routing holds pointers into the record itself and stays
 * null until the MIDI tables are initialised.
 */
#include "midi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A registration reaches the dispatch through the maps as they stand at that
// moment: each manual whose map gives the function a controller gets the
// handler in that controller's slot.
static void placeRegistration(int id, const char*, control_function handler, void* module, void* user)
{
    // The hook's user pointer is the record that allocMidiCfg handed over along with this
    // function.
    auto* m = static_cast<midicfg_module*>(user);
    const uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    control_function_entry* tables[] = { m->upper_cc_table, m->lower_cc_table, m->pedal_cc_table };
    for (int manual = 0; manual < 3; ++manual) {
        const uint8_t cc = maps[manual][id];
        // Besides skipping ccNone (255), this keeps the index inside the 128-entry table.
        if (cc > 127)
            continue;
        control_function_entry& slot = tables[manual][cc];
        if (handler) {
            // Two functions on one controller are reported but not refused: the later registration
            // takes the slot. Registering the same function a second time prints the warning too.
            if (hasHandler(slot))
                fprintf(stderr, "midi:WARNING, multiple allocation of controller %d!\n", cc);
            slot.handler = handler;
            slot.module = module;
            // Ids index the 128-entry maps, so 0..127 fits a signed byte; the dispatch reads a
            // negative id as "no function to record".
            slot.id = static_cast<int8_t>(id);
        } else {
            // A null handler means the function is withdrawn, so its controller stops dispatching.
            clearEntry(slot);
        }
    }
}

midicfg_module* allocMidiCfg(control_function_table* functions)
{
    // Zeroed memory gives no shifts and no splits, but a zero map entry means controller 0 and not
    // "none". initControllerTable therefore has to run before the first registration, or every
    // function would land on controller 0.
    auto* m = static_cast<midicfg_module*>(calloc(1, sizeof(midicfg_module)));
    if (!m)
        return nullptr;
    // Channels are stored from 0, so these are MIDI channels 1, 2 and 3.
    m->upper_channel = 0;
    m->lower_channel = 1;
    m->pedal_channel = 2;
    m->functions = functions;
    // Zero would be wrong here: key 0 is the first key of the upper manual, and each note would
    // look as if it were held.
    memset(m->struck_key, noKey, sizeof m->struck_key);
    // From here on the function table holds a pointer to this record, which is why freeMidiCfg
    // takes the hook away before freeing.
    setControlRegistrationHook(functions, placeRegistration, m);
    return m;
}

void initControllerTable(midicfg_module* m)
{
    for (int i = 0; i < 128; ++i) {
        clearEntry(m->upper_cc_table[i]);
        clearEntry(m->lower_cc_table[i]);
        clearEntry(m->pedal_cc_table[i]);
    }
    // Handlers go as well, so modules have to register after this call; resetControllerMapping is
    // the variant that does not call this.
    clearControlFunctions(m->functions);
    memset(m->upper_cc_map, ccNone, sizeof m->upper_cc_map);
    memset(m->lower_cc_map, ccNone, sizeof m->lower_cc_map);
    memset(m->pedal_cc_map, ccNone, sizeof m->pedal_cc_map);
    memset(m->cc_flags, 0, sizeof m->cc_flags);
}

void freeMidiCfg(midicfg_module* m)
{
    if (!m)
        return;
    // Another configuration may have hooked the same function table since, and its hook must
    // survive. The function table is read here, so it has to outlive this record.
    if (m->functions->registration_user == m)
        setControlRegistrationHook(m->functions, nullptr, nullptr);
    free(m);
}

uint8_t getCtrlFlag(midicfg_module* m, unsigned channel, unsigned controller)
{
    // The channel counts from 0. A negative argument converts to a large unsigned number and gets
    // 0 as well.
    if (channel > 15 || controller > 127)
        return 0;
    return m->cc_flags[channel][controller];
}

/* ---- keyboard mapping ------------------------------------------------------ */

namespace {
// The numbers 61..63 and 125..127 between the manuals belong to no key, and storeKey never writes
// them.
constexpr int upperFirstKey = 0, upperLastKey = 60;
constexpr int lowerFirstKey = 64, lowerLastKey = 124;
constexpr int pedalFirstKey = 128, pedalLastKey = 159;
// Offsets that put MIDI note 36 (lower, upper) and 24 (pedals) on a manual's first key.
constexpr int upperKeyOffset = -36, lowerKeyOffset = 28, pedalKeyOffset = 104;

// Shifts are ints that any caller may set, so sums are formed in long long.
void storeKey(uint8_t* table, int note, long long key, int firstKey, int lastKey)
{
    // A key outside the manual is dropped, leaving the noKey that the caller filled in. The test
    // precedes the narrowing, since a sum of 256 would otherwise turn into key 0.
    if (key >= firstKey && key <= lastKey)
        table[note] = static_cast<uint8_t>(key);
}

int clampNote(int note)
{
    // The result is an exclusive loop bound, hence 128 and not 127: a split at 200 lets its region
    // cover all the notes, a negative one none.
    return note < 0 ? 0 : note > 128 ? 128 : note;
}
} // namespace

// Divides the channel into up to three adjoining regions: pedals below s, lower manual from s up
// to t, upper manual from t on. With pedal_split 36, lower_split 60 and no shifts, note 24 gives
// key 128, note 48 gives 48 + 28 = 76, and note 60 gives 60 - 36 = 24.
void loadKeyTableA(midicfg_module* m)
{
    uint8_t* table = m->upper_key_table;
    memset(table, noKey, 128);
    const long long t0 = m->transpose;

    int s = 0;
    // A split of 0 or less switches the pedal region off and leaves s at 0.
    if (m->pedal_split >= 1) {
        s = m->pedal_split;
        for (int n = 0; n < clampNote(s); ++n)
            storeKey(table, n, n + t0 + m->pedal_split_transpose + pedalKeyOffset, pedalFirstKey, pedalLastKey);
    }
    int t = s;
    // A lower split at or below the pedal split makes no region: with pedals up to 48 and a lower
    // split of 40, the upper manual starts at 48.
    if (m->lower_split > s) {
        for (int n = clampNote(s); n < clampNote(m->lower_split); ++n)
            storeKey(table, n, n + t0 + m->lower_split_transpose + lowerKeyOffset, lowerFirstKey, lowerLastKey);
        t = m->lower_split;
    }
    // While a split is on, upper_transpose has no effect and the split's own shift replaces it.
    const long long u = t >= 1 ? m->upper_split_transpose : m->upper_transpose;
    for (int n = clampNote(t); n < 128; ++n)
        storeKey(table, n, n + t0 + u + upperKeyOffset, upperFirstKey, upperLastKey);
}

// Lower and pedal tables never map note 0.
void loadKeyTableB(midicfg_module* m)
{
    memset(m->lower_key_table, noKey, 128);
    // Unshifted, note 36 gives key 64 and note 96 gives 124; note 97 would give 125 and stays
    // silent.
    for (int n = 1; n < 128; ++n)
        storeKey(m->lower_key_table, n, n + static_cast<long long>(m->transpose) + m->lower_transpose + lowerKeyOffset,
                 lowerFirstKey, lowerLastKey);
}

void loadKeyTableC(midicfg_module* m)
{
    memset(m->pedal_key_table, noKey, 128);
    // Unshifted, notes 24..55 cover the keys 128..159.
    for (int n = 1; n < 128; ++n)
        storeKey(m->pedal_key_table, n, n + static_cast<long long>(m->transpose) + m->pedal_transpose + pedalKeyOffset,
                 pedalFirstKey, pedalLastKey);
}

void initMidiTables(midicfg_module* m)
{
    loadKeyTableA(m);
    loadKeyTableB(m);
    loadKeyTableC(m);
    // All sixteen are emptied first, so a manual that has moved leaves nothing behind on its
    // former channel.
    for (int c = 0; c < 16; ++c) {
        m->channel_key_table[c] = nullptr;
        m->channel_cc_table[c] = nullptr;
    }
    // A later manual on the same channel takes it over.
    m->channel_key_table[m->upper_channel & 15] = m->upper_key_table;
    m->channel_key_table[m->lower_channel & 15] = m->lower_key_table;
    m->channel_key_table[m->pedal_channel & 15] = m->pedal_key_table;
    // Assigned in the same order as the key tables, so that notes and controllers of a shared
    // channel reach the same manual.
    m->channel_cc_table[m->upper_channel & 15] = m->upper_cc_table;
    m->channel_cc_table[m->lower_channel & 15] = m->lower_cc_table;
    m->channel_cc_table[m->pedal_channel & 15] = m->pedal_cc_table;
}

// The value replaces the previous shift and is not added to it. The tables are rewritten in place,
// so the channel pointers stay valid.
void setKeyboardTranspose(midicfg_module* m, int semitones)
{
    m->transpose = semitones;
    loadKeyTableA(m);
    loadKeyTableB(m);
    loadKeyTableC(m);
}

// Sets the same field as setKeyboardTranspose, so the two do not add up.
void setMIDINoteShift(midicfg_module* m, int semitones)
{
    setKeyboardTranspose(m, semitones);
}

// Audible only while no split is on; the value is kept and applies again once both splits are off.
void setKeyboardTransposeA(midicfg_module* m, int semitones)
{
    m->upper_transpose = semitones;
    loadKeyTableA(m);
}

// Shifts the lower manual's own channel; the lower region of a split upper channel follows
// lower_split_transpose.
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

// Arguments whose mask bit is missing are ignored and the stored values stay. A mask of 3 sets
// both split points and leaves the three shifts alone. One reload at the end covers every change.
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

/* ---- default controller map ---------------------------------------------- */

namespace {
// Bit n stands for manual n in the order upper, lower, pedals, as the 1 << manual test in
// midiPrimeControllerMapping expects.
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

// Fills the maps and assignment lists but no controller table; those follow when functions
// register or when the tables are rebuilt.
void midiPrimeControllerMapping(midicfg_module* m)
{
    uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    const uint8_t channels[] = { m->upper_channel, m->lower_channel, m->pedal_channel };
    for (const DefaultMapping& row : defaultMap) {
        const int id = getCCFunctionId(row.function);
        // An unknown name costs just its own row; the remaining defaults still apply.
        if (id < 0) {
            fprintf(stderr, "Unrecognized controller function name:'%s'\n", row.function);
            continue;
        }
        for (int manual = 0; manual < 3; ++manual) {
            if (!(row.manuals & (1 << manual)))
                continue;
            // A map has one entry per function and manual, so a later row overwrites an earlier
            // one here, while the call below adds to the list.
            maps[manual][id] = row.controller;
            addAssignment(m->functions, id, channels[manual], row.controller);
        }
    }
}

void rebuildControllerTables(midicfg_module* m)
{
    const uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    control_function_entry* tables[] = { m->upper_cc_table, m->lower_cc_table, m->pedal_cc_table };
    for (int manual = 0; manual < 3; ++manual) {
        // Emptying first removes slots whose controller no longer appears in the map.
        for (int cc = 0; cc < 128; ++cc)
            clearEntry(tables[manual][cc]);
        for (int id = 0; id < numCCFunctions; ++id) {
            const control_function_entry& fn = m->functions->functions[id];
            const uint8_t cc = maps[manual][id];
            // A function without a handler is passed over; placeRegistration fills its slot when
            // it registers.
            if (cc > 127 || !hasHandler(fn))
                continue;
            control_function_entry& slot = tables[manual][cc];
            // Ids ascend, so when two functions share a controller the higher id ends up in the
            // slot, with no warning.
            slot.handler = fn.handler;
            slot.module = fn.module;
            slot.id = static_cast<int8_t>(id);
        }
    }
}
