// Creation order, the per-chunk signal path and the direct parameters of
// every sound module. A module that has not joined the engine yet has no
// step here.
#include "chain.h"

#include "../engine/state.h"
#include "engine_instance.h"
#include "midi.h"

#include <cstring>

bool chainAllocate(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    m.state = allocRunningConfig();
    if (!m.state) {
        report_engine_error(e, "Failed to allocate state");
        return false;
    }
    m.midicfg = allocMidiCfg(m.state);
    if (!m.midicfg) {
        report_engine_error(e, "Failed to allocate midicfg");
        freeRunningConfig(m.state);
        m.state = nullptr;
        return false;
    }
    return true;
}

void chainPrimeControllers(corvanthe_engine* e)
{
    initControllerTable(e->modules.midicfg);
}

void chainBuild(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    initRunningConfig(m.state, m.midicfg);
}

void chainFree(corvanthe_engine* e)
{
    corvanthe_modules& m = e->modules;
    freeMidiCfg(m.midicfg);
    m.midicfg = nullptr;
    freeRunningConfig(m.state);
    m.state = nullptr;
}

void chainDispatch(corvanthe_engine*, const unsigned char*) {}

void chainRenderChunk(corvanthe_engine* e, int n)
{
    const size_t bytes = sizeof(float) * static_cast<size_t>(n);
    memset(e->rotary_left, 0, bytes);
    memset(e->rotary_right, 0, bytes);
}

void chainProcessBlock(float*, int) {}

void chainSetRotor(corvanthe_engine*, rotor_parameter, float) {}

void chainSetKeyclick(corvanthe_engine*, float) {}

void chainSetAmp(int, float) {}

const char* chainAmpCabinetName(int)
{
    return "Unknown";
}

void chainSetEq(int, float) {}

float chainGetEq(int)
{
    return 0.0f;
}
