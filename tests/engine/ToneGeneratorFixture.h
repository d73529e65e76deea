// A tone generator built the way engine creation builds it, at a chosen
// sample rate, with its MIDI configuration and running state.
#pragma once

#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine/tonegen.h"
#include "engine_host/midi.h"

#include <functional>
#include <utility>

struct BuiltToneGenerator {
    explicit BuiltToneGenerator(std::function<void(BuiltToneGenerator&)> configure = {}, double sampleRate = 48000.0)
    {
        SampleRateD = sampleRate;
        modules.state = allocRunningConfig();
        modules.midicfg = allocMidiCfg(modules.state);
        initControllerTable(modules.midicfg);
        modules.tonegen = allocTonegen();
        tg = modules.tonegen;
        if (configure)
            configure(*this);
        initToneGenerator(tg, modules.midicfg);
    }
    ~BuiltToneGenerator()
    {
        freeToneGenerator(tg);
        freeMidiCfg(modules.midicfg);
        freeRunningConfig(modules.state);
    }
    BuiltToneGenerator(const BuiltToneGenerator&) = delete;
    BuiltToneGenerator& operator=(const BuiltToneGenerator&) = delete;

    int set(const char* key, const char* value) { return evaluateConfigKeyValue(&modules, key, value); }

    corvanthe_modules modules {};
    tonegen_module* tg = nullptr;
};

// Every crosstalk off, so each key keeps just its nine taper contributions.
inline void withoutCrosstalk(BuiltToneGenerator& b)
{
    for (const char* key : { "osc.compartment-crosstalk", "osc.transformer-crosstalk", "osc.terminalstrip-crosstalk",
                             "osc.wiring-crosstalk" })
        b.set(key, "0");
}
