// Dispatch of parsed MIDI events. Every note-off releases the key that its
// note-on struck, remembered per channel and note, so a programme that moves
// the splits or transposes while notes are held leaves no key hanging.
#include "midiDispatch.h"

#include "../engine/modules.h"
#include "../engine/tonegen.h"
#include "midi.h"
#include "program.h"


namespace {

constexpr uint8_t ccAllSoundOff = 120, ccResetAll = 121, ccLocal = 122, ccAllNotesOff = 123;
constexpr uint8_t ccBankSelect = 0, ccBankSelectLow = 32;

void pressNote(const midi_targets* targets, const midi_event* e)
{
    midicfg_module* m = targets->midicfg;
    tonegen_module* tonegen = targets->modules->tonegen;
    const uint8_t* table = m->channel_key_table[e->channel & 15];
    if (!table)
        return;
    const uint8_t key = table[e->number & 127];
    if (key == noKey)
        return;
    uint8_t& struck = m->struck_key[e->channel & 15][e->number & 127];
    // The same note struck again after the tables changed: its old key goes first.
    if (struck != noKey && struck != key)
        oscKeyOff(tonegen, struck);
    oscKeyOn(tonegen, key);
    struck = key;
}

// A record of a strike is kept until the key is up, so a release the tone
// generator could not queue is never forgotten.
void forgetReleased(uint8_t& struck, const tonegen_module* t)
{
    if (struck != noKey && !t->keyDown[struck])
        struck = noKey;
}

// Releases the key that the note struck, wherever the tables send the note now.
void releaseNote(const midi_targets* targets, const midi_event* e)
{
    uint8_t& struck = targets->midicfg->struck_key[e->channel & 15][e->number & 127];
    if (struck == noKey)
        return;
    oscKeyOff(targets->modules->tonegen, struck);
    forgetReleased(struck, targets->modules->tonegen);
}

void controlChange(const midi_targets* targets, const midi_event* e)
{
    midicfg_module* m = targets->midicfg;
    const uint8_t cc = e->number & 127;
    const uint8_t channel = e->channel & 15;
    switch (cc) {
    case ccAllSoundOff:
    case ccAllNotesOff:
        midi_panic(targets);
        return;
    case ccBankSelect:
    case ccBankSelectLow:
    case ccResetAll:
    case ccLocal:
        return;
    default:
        if (cc > ccAllNotesOff)
            return;
        break;
    }
    const control_function_entry* table = m->channel_cc_table[channel];
    if (!table)
        return;
    const control_function_entry& slot = table[cc];
    if (!slot.handler)
        return;
    uint8_t v = e->value & 127;
    if (m->cc_flags[channel][cc] & ccFlagInvert)
        v = static_cast<uint8_t>(127 - v);
    slot.handler(slot.module, v);
    if (slot.id < 0)
        return;
    recordControllerChange(m->functions, slot.id, v);
}

} // namespace

void parse_raw_midi_data(const midi_targets* targets, const uint8_t* bytes, size_t length)
{
    if (length != 2 && length != 3)
        return;
    midi_event e {};
    e.channel = bytes[0] & 0x0F;
    const uint8_t status = bytes[0] & 0xF0;
    if (length == 2) {
        if (status != 0xC0)
            return;
        e.type = MIDI_PROGRAMCHANGE;
        e.value = bytes[1] & 0x7F;
        process_midi_event(targets, &e);
        return;
    }
    switch (status) {
    case 0x80:
        e.type = MIDI_NOTEOFF;
        break;
    case 0x90:
        e.type = MIDI_NOTEON;
        break;
    case 0xB0:
        e.type = MIDI_CONTROLCHANGE;
        break;
    case 0xC0:
        e.type = MIDI_PROGRAMCHANGE;
        e.value = bytes[1] & 0x7F;
        process_midi_event(targets, &e);
        return;
    default:
        return;
    }
    e.number = bytes[1] & 0x7F;
    e.value = bytes[2] & 0x7F;
    process_midi_event(targets, &e);
}

void process_midi_event(const midi_targets* targets, const midi_event* e)
{
    switch (e->type) {
    case MIDI_NOTEON:
        if (e->value > 0)
            pressNote(targets, e);
        else
            releaseNote(targets, e);
        break;
    case MIDI_NOTEOFF:
        releaseNote(targets, e);
        break;
    case MIDI_PROGRAMCHANGE:
        installProgram(targets, e->value);
        break;
    case MIDI_CONTROLCHANGE:
        controlChange(targets, e);
        break;
    default:
        break;
    }
}

void midi_panic(const midi_targets* targets)
{
    tonegen_module* t = targets->modules->tonegen;
    for (int key = 0; key < numKeys; ++key)
        oscKeyOff(t, static_cast<unsigned char>(key));
    for (auto& channel : targets->midicfg->struck_key)
        for (uint8_t& struck : channel)
            forgetReleased(struck, t);
}
