// Feeds arbitrary bytes to the configuration parser, line by line. The MIDI
// configuration, programme table, controller functions and running state are
// fresh for every input; the sound modules take too long to build for that,
// so the module factory builds them once and they keep what earlier inputs set.
#include "engine/cfgParser.h"
#include "engine/controlFunctions.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine_host/chain.h"
#include "engine_host/midi.h"
#include "engine_host/program.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

corvanthe_modules soundModules {};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!allocModules(&soundModules, allSoundModules, nullptr))
        abort();
    buildModules(&soundModules, 48000.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The sound modules with a fresh running state and function table, and
    // fresh host parts joined to them.
    corvanthe_modules modules = soundModules;
    modules.state = allocRunningConfig();
    modules.controls = modules.state ? allocControlFunctions(modules.state) : nullptr;
    midicfg_module* midicfg = nullptr;
    progs_module* progs = nullptr;
    if (modules.controls && !joinHostParts(&modules, &midicfg, &progs)) {
        initControllerTable(midicfg);
        midiPrimeControllerMapping(midicfg);
        for (int id = 0; id < numCCFunctions; ++id)
            useMIDIControlFunction(modules.controls, getCCFunctionName(id), noEffect, nullptr);
        initMidiTables(midicfg);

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
        const midicfg_module* m = midicfg;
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
    freeProgs(progs);
    freeMidiCfg(midicfg);
    freeControlFunctions(modules.controls);
    freeRunningConfig(modules.state);
    return 0;
}
