// Feeds arbitrary bytes to the configuration parser, line by line, with the
// MIDI configuration and the programme table in place and every controller
// function registered, as after engine creation.
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine_host/midi.h"
#include "engine_host/program.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

void noEffect(void*, unsigned char) {}

// Lines that read further files would reach the machine's files (and
// /dev/zero never ends); the readers behind them have their own target.
bool readsAFile(const char* line)
{
    while (*line == ' ' || *line == '\t')
        ++line;
    return strncasecmp(line, "config.read", 11) == 0 || strncasecmp(line, "program.read", 12) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    corvanthe_modules modules {};
    modules.state = allocRunningConfig();
    modules.midicfg = allocMidiCfg(modules.state);
    modules.progs = allocProgs();
    if (modules.state && modules.midicfg && modules.progs) {
        initControllerTable(modules.midicfg);
        midiPrimeControllerMapping(modules.midicfg);
        for (int id = 0; id < numCCFunctions; ++id)
            useMIDIControlFunction(modules.midicfg, getCCFunctionName(id), noEffect, nullptr);
        initMidiTables(modules.midicfg);

        char line[2048];
        size_t at = 0;
        int lineNumber = 0;
        while (at < size) {
            size_t n = 0;
            while (at < size && data[at] != '\n' && n < sizeof line - 1)
                line[n++] = static_cast<char>(data[at++]);
            if (at < size && data[at] == '\n')
                ++at;
            line[n] = '\0';
            if (!readsAFile(line))
                parseConfigurationLine(&modules, "fuzz.cfg", ++lineNumber, line);
        }
        // The tables that the dispatch reads never point outside the record.
        midicfg_module* m = modules.midicfg;
        for (int c = 0; c < 16; ++c) {
            const uint8_t* keys = m->channel_key_table[c];
            if (keys && keys != m->upper_key_table && keys != m->lower_key_table && keys != m->pedal_key_table)
                __builtin_trap();
        }
        for (int n = 0; n < 128; ++n)
            if ((m->upper_key_table[n] != noKey && m->upper_key_table[n] > 159)
                || (m->lower_key_table[n] != noKey && (m->lower_key_table[n] < 64 || m->lower_key_table[n] > 124))
                || (m->pedal_key_table[n] != noKey && (m->pedal_key_table[n] < 128 || m->pedal_key_table[n] > 159)))
                __builtin_trap();
    }
    freeProgs(modules.progs);
    freeMidiCfg(modules.midicfg);
    freeRunningConfig(modules.state);
    return 0;
}
