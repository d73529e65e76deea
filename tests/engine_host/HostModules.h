// The engine's modules from its factory (only the kinds a test asks for),
// joined to the host's MIDI configuration and programme table the way engine
// creation joins them, without any audio device.
#pragma once

#include "engine/controlFunctions.h"
#include "engine/modules.h"
#include "engine_host/chain.h"
#include "engine_host/midi.h"
#include "engine_host/program.h"

#include <functional>
#include <stdexcept>

struct HostModules {
    // beforeBuild runs once the default controller map is in place and
    // before any module registers (where configuration files are read).
    explicit HostModules(unsigned kinds, const std::function<void(HostModules&)>& beforeBuild = {})
    {
        if (!allocModules(&modules, kinds, nullptr) || joinHostParts(&modules, &midicfg, &progs)) {
            freeModules(&modules);
            throw std::runtime_error("out of memory");
        }
        midi = { &modules, midicfg, progs };
        initControllerTable(midicfg);
        midiPrimeControllerMapping(midicfg);
        if (beforeBuild)
            beforeBuild(*this);
        buildModules(&modules, 48000.0);
        initMidiTables(midicfg);
    }
    ~HostModules()
    {
        freeMidiCfg(midicfg);
        freeProgs(progs);
        freeModules(&modules);
    }
    HostModules(const HostModules&) = delete;
    HostModules& operator=(const HostModules&) = delete;

    const midi_targets* targets() const { return &midi; }

    corvanthe_modules modules {};
    midicfg_module* midicfg = nullptr;
    progs_module* progs = nullptr;
    midi_targets midi {};
};
