// Feeds arbitrary bytes to the configuration parser, line by line. The MIDI
// configuration, programme table and running state are fresh for every
// input; the sound modules take too long to build for that, so they are built
// once, as engine creation builds them, and keep what earlier inputs set.
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/overdrive.h"
#include "engine/reverb.h"
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine/whirl.h"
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
    SampleRateD = 48000.0;
    corvanthe_modules& s = soundModules;
    s.state = allocRunningConfig();
    s.reverb = allocReverb();
    s.whirl = allocWhirl();
    s.tonegen = allocTonegen();
    s.midicfg = allocMidiCfg(s.state);
    s.preamp = allocPreamp();
    if (!s.state || !s.reverb || !s.whirl || !s.tonegen || !s.midicfg || !s.preamp)
        abort();
    initControllerTable(s.midicfg);
    midiPrimeControllerMapping(s.midicfg);
    initToneGenerator(s.tonegen, s.midicfg);
    initVibrato(s.tonegen, s.midicfg);
    initPreamp(s.preamp, s.midicfg);
    initReverb(s.reverb, s.midicfg, SampleRateD);
    initWhirl(s.whirl, s.midicfg, SampleRateD);
    initRunningConfig(s.state, s.midicfg);
    initMidiTables(s.midicfg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    corvanthe_modules modules = soundModules;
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
