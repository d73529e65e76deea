// A tone generator (with its scanner) built by the engine's module factory,
// at a chosen sample rate, with its controller functions and running state.
#pragma once

#include "engine/cfgParser.h"
#include "engine/controlFunctions.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine/tonegen.h"

#include <functional>
#include <stdexcept>
#include <utility>

struct BuiltToneGenerator {
    // configure runs between allocation and build, where build-time keys act.
    explicit BuiltToneGenerator(std::function<void(BuiltToneGenerator&)> configure = {}, double sampleRate = 48000.0)
    {
        if (!allocModules(&modules, moduleToneGenerator, nullptr))
            throw std::runtime_error("out of memory");
        tg = modules.tonegen;
        if (configure)
            configure(*this);
        buildModules(&modules, sampleRate);
    }
    ~BuiltToneGenerator() { freeModules(&modules); }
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
