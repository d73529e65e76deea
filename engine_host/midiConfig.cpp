// The midi.* configuration keys: manual channels, transposes and controller
// assignments. Every accepted key acts on the running tables at once, so a
// configuration read after the modules registered still takes effect.
#include "midi.h"

#include "../engine/cfgParser.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The same -127..127 that midiDoc lists for the shift keys.
constexpr int shiftLimit = 127;
constexpr char controllerPrefix[] = "midi.controller.";
// This also begins with controllerPrefix, so midiConfig has to test for it first.
constexpr char resetPrefix[] = "midi.controller.reset";

bool beginsWith(const char* text, const char* prefix)
{
    // Ignores case and accepts any continuation after the prefix.
    return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Users count channels from 1 and the record from 0: a value of "1" is stored as 0 and "16" as 15.
// The parser's result is passed on to the caller.
int readChannel(midicfg_module* m, const configfile_context* cfg, const char* key, uint8_t* channel)
{
    int v = 0;
    const int rv = getConfigParameter_ir(key, cfg, &v, 1, 16);
    // Any result other than 1 leaves the channel and the tables as they were.
    if (rv == 1) {
        *channel = static_cast<uint8_t>(v - 1);
        // The key values do not depend on the channel, but the channel pointers do, and this is
        // the function that sets them.
        initMidiTables(m);
    }
    return rv;
}

int readShift(midicfg_module* m, const configfile_context* cfg, const char* key, int* shift)
{
    int v = 0;
    const int rv = getConfigParameter_ir(key, cfg, &v, -shiftLimit, shiftLimit);
    if (rv == 1) {
        *shift = v;
        // The field may be the common transpose, which enters all three tables, so they are all
        // reloaded without asking which shift it was.
        loadKeyTableA(m);
        loadKeyTableB(m);
        loadKeyTableC(m);
    }
    return rv;
}

// Unlike initControllerTable, this does not call clearControlFunctions, because the handlers in
// the function table are what a later assignment needs to become playable.
void resetControllerMapping(midicfg_module* m)
{
    memset(m->upper_cc_map, ccNone, sizeof m->upper_cc_map);
    memset(m->lower_cc_map, ccNone, sizeof m->lower_cc_map);
    memset(m->pedal_cc_map, ccNone, sizeof m->pedal_cc_map);
    memset(m->cc_flags, 0, sizeof m->cc_flags);
    clearAssignments(m->functions);
    // Must follow the clearing of the maps, which it reads; with every entry at ccNone, all slots
    // end up empty.
    rebuildControllerTables(m);
}

// midi.controller.<manual>.<cc> = function name (a trailing "-" inverts) or "unmap".
int assignController(midicfg_module* m, const configfile_context* cfg)
{
    // The caller has already matched the prefix, so this stays within the name:
    // "midi.controller.upper.80" leaves "upper.80".
    const char* rest = cfg->name + strlen(controllerPrefix);

    uint8_t* maps[] = { m->upper_cc_map, m->lower_cc_map, m->pedal_cc_map };
    const uint8_t channels[] = { m->upper_channel, m->lower_channel, m->pedal_channel };
    int manual;
    size_t wordLength;
    // Only the start of the rest is compared, ignoring case; the word's length then tells where
    // the number begins.
    if (strncasecmp(rest, "upper", 5) == 0) {
        manual = 0;
        wordLength = 5;
    } else if (strncasecmp(rest, "lower", 5) == 0) {
        manual = 1;
        wordLength = 5;
    } else if (strncasecmp(rest, "pedals", 6) == 0) {
        manual = 2;
        wordLength = 6;
    } else {
        showConfigfileContext(cfg, "directive 'upper', 'lower' or 'pedals' expected");
        return 0;
    }

    // The character after the manual word (normally ".") is skipped whatever
    // it is, but never the end of the key.
    const char* number = rest + wordLength;
    if (*number == '\0')
        return 0;
    ++number;
    long controllerNumber = 0;
    if (!readLeadingInt(number, &controllerNumber))
        return 0;
    // Checked before the narrowing below, where 256 would become controller 0.
    if (controllerNumber < 0 || controllerNumber > 127) {
        showConfigfileContext(cfg, "controller number out of range");
        return 0;
    }
    const uint8_t cc = static_cast<uint8_t>(controllerNumber);

    const char* value = cfg->value;
    // Compared with regard to case, so "Unmap" is looked up as a function name.
    const bool isUnmap = strcmp(value, "unmap") == 0;
    int function = -1;
    // The name is resolved before any map is touched, so a misspelt function leaves the current
    // binding in force. The value goes in whole, including a trailing "-".
    if (!isUnmap) {
        function = getCCFunctionId(value);
        if (function < 0) {
            showConfigfileContext(cfg, "name of controllable function not found");
            return 0;
        }
    }

    // A previous user of the controller is sought in the map of the first
    // manual that plays on this channel, since that one receives its messages.
    const uint8_t channel = channels[manual] & 15;
    uint8_t* userMap = maps[manual];
    for (int i = 0; i < 3; ++i) {
        if ((channels[i] & 15) == channel) {
            userMap = maps[i];
            break;
        }
    }
    bool removed = false;
    for (int id = 0; id < numCCFunctions; ++id) {
        if (userMap[id] == cc) {
            userMap[id] = ccNone;
            // The invert bit belongs to the channel and controller, not to the function. Left set,
            // it would also invert the values of the next function bound here.
            m->cc_flags[channel][cc] &= static_cast<uint8_t>(~ccFlagInvert);
            removeAssignment(m->functions, id, channel, cc);
            removed = true;
            break;
        }
    }

    // Removing a binding that was not found returns 0, as a refused key does.
    if (isUnmap) {
        rebuildControllerTables(m);
        return removed ? 1 : 0;
    }

    // A map holds one controller per function, so this also moves a function: binding vibrato.knob
    // to 20 replaces its 92, and the rebuild no longer places it there.
    maps[manual][function] = cc;
    const size_t length = strlen(value);
    // With the flag set, the dispatch passes on 127 - value, so a controller at 100 arrives as 27.
    if (length > 0 && value[length - 1] == '-')
        m->cc_flags[channel][cc] |= ccFlagInvert;
    addAssignment(m->functions, function, channel, cc);
    // Takes effect at once if the function already has a handler; otherwise its registration finds
    // the new map entry.
    rebuildControllerTables(m);
    return 1;
}

} // namespace

// Tries whole keys first and the two prefixes afterwards. A 0 covers both keys that are unknown
// here and controller assignments that were refused. The tables below hold pointers into m, so
// they are built on each call.
int midiConfig(midicfg_module* m, const configfile_context* cfg)
{
    const struct {
        const char* key;
        uint8_t* channel;
    } channelKeys[] = {
        { "midi.upper.channel", &m->upper_channel },
        { "midi.lower.channel", &m->lower_channel },
        { "midi.pedals.channel", &m->pedal_channel },
    };
    for (const auto& k : channelKeys)
        if (strcasecmp(cfg->name, k.key) == 0)
            return readChannel(m, cfg, k.key, k.channel);

    const struct {
        const char* key;
        int* shift;
    } shiftKeys[] = {
        { "midi.transpose", &m->transpose },
        { "midi.upper.transpose", &m->upper_transpose },
        { "midi.lower.transpose", &m->lower_transpose },
        { "midi.pedals.transpose", &m->pedal_transpose },
        { "midi.pedals.transpose.split", &m->pedal_split_transpose },
        { "midi.lower.transpose.split", &m->lower_split_transpose },
        { "midi.upper.transpose.split", &m->upper_split_transpose },
    };
    // Whole keys are compared, so "midi.upper.transpose" is not mistaken for
    // "midi.upper.transpose.split".
    for (const auto& k : shiftKeys)
        if (strcasecmp(cfg->name, k.key) == 0)
            return readShift(m, cfg, k.key, k.shift);

    // With an empty value the key falls through to assignController, which refuses "reset" as a
    // manual name.
    if (beginsWith(cfg->name, resetPrefix) && cfg->value[0] != '\0') {
        long v = 0;
        // A value of 0 is accepted but changes nothing.
        if (readLeadingInt(cfg->value, &v) && v != 0)
            resetControllerMapping(m);
        return 1;
    }
    if (beginsWith(cfg->name, controllerPrefix))
        return assignController(m, cfg);
    return 0;
}

const config_doc_row* midiDoc()
{
    // Static storage keeps the returned pointer valid, so the caller does not free it. The
    // sentinel row marks the end and has to stay last. The channel defaults 1, 2 and 3 are the 0,
    // 1 and 2 of allocMidiCfg.
    static const config_doc_row doc[] = {
        { "midi.upper.channel", CFG_INT, "1", "The MIDI channel of the upper manual, 1..16.", "", 0, 0, 0 },
        { "midi.lower.channel", CFG_INT, "2", "The MIDI channel of the lower manual, 1..16.", "", 0, 0, 0 },
        { "midi.pedals.channel", CFG_INT, "3", "The MIDI channel of the pedals, 1..16.", "", 0, 0, 0 },
        { "midi.controller.reset", CFG_INT, "\"-\"",
          "A non-zero value clears the existing controller mapping (the defaults included).", "", 0, 0, 0 },
        { "midi.controller.upper.<cc>", CFG_TEXT, "\"-\"",
          "Binds controller <cc> (0..127) of the upper manual's channel to a controller function name; "
          "a trailing '-' inverts the value, 'unmap' removes the binding. "
          "The defaults are set by midiPrimeControllerMapping.",
          "", 0, 0, 0 },
        { "midi.controller.lower.<cc>", CFG_TEXT, "\"-\"",
          "As midi.controller.upper.<cc>, for the lower manual's channel.", "", 0, 0, 0 },
        { "midi.controller.pedals.<cc>", CFG_TEXT, "\"-\"",
          "As midi.controller.upper.<cc>, for the pedals' channel.", "", 0, 0, 0 },
        { "midi.transpose", CFG_INT, "0", "Shift added to the notes of all three manuals.", "semitones", -127,
          127, 1 },
        { "midi.upper.transpose", CFG_INT, "0", "Shift of the upper manual's notes.", "semitones", -127, 127, 1 },
        { "midi.lower.transpose", CFG_INT, "0", "Shift of the lower manual's notes.", "semitones", -127, 127, 1 },
        { "midi.pedals.transpose", CFG_INT, "0", "Shift of the pedals' notes.", "semitones", -127, 127, 1 },
        { "midi.upper.transpose.split", CFG_INT, "0",
          "Shift of the upper region of the upper channel while a split is on.", "semitones", -127, 127, 1 },
        { "midi.lower.transpose.split", CFG_INT, "0",
          "Shift of the lower-manual region of the upper channel while a split is on.", "semitones", -127, 127,
          1 },
        { "midi.pedals.transpose.split", CFG_INT, "0",
          "Shift of the pedal region of the upper channel while a split is on.", "semitones", -127, 127, 1 },
        DOC_SENTINEL,
    };
    return doc;
}
