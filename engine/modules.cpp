/*
 * Allocates, initialises and frees the set of modules that make up one engine, as chosen by a mask
 * of kinds. allocModules comes first and registers the configuration claimers, buildModules then
 * initialises whatever was allocated, and freeModules undoes it all. A module that was not asked
 * for stays a null pointer, and the later steps test for that.
 */
#include "modules.h"

#include "controlFunctions.h"
#include "overdrive.h"
#include "reverb.h"
#include "state.h"
#include "tonegen.h"
#include "vibrato.h"
#include "whirl.h"

double SampleRateD = 48000.0;

namespace {

// Claimers take the module as void*, so each module's own claimer is wrapped once.
template <typename Module, int (*claim)(Module*, const configfile_context*)>
int claimFor(void* module, const configfile_context* cfg)
{
    // The cast is unchecked: the pointer registered with a claimer must be of the Module type
    // named in the template.
    return claim(static_cast<Module*>(module), cfg);
}

const char* allocate(corvanthe_modules* m, unsigned kinds)
{
    // The state comes first because the control functions are allocated from it. Neither depends
    // on the mask.
    if (!(m->state = allocRunningConfig()))
        return "Failed to allocate state";
    if ((kinds & moduleReverb) && !(m->reverb = allocReverb()))
        return "Failed to allocate reverb";
    if ((kinds & moduleWhirl) && !(m->whirl = allocWhirl()))
        return "Failed to allocate whirl";
    if ((kinds & moduleToneGenerator) && !(m->tonegen = allocTonegen()))
        return "Failed to allocate tonegen";
    // The functions are half of the MIDI configuration; the host holds the other.
    if (!(m->controls = allocControlFunctions(m->state)))
        return "Failed to allocate midicfg";
    if ((kinds & modulePreamp) && !(m->preamp = allocPreamp()))
        return "Failed to allocate preamp";
    return nullptr;
}

} // namespace

bool allocModules(corvanthe_modules* m, unsigned kinds, const char** failure)
{
    if (const char* text = allocate(m, kinds)) {
        // Frees through every pointer in the struct, including those allocation never reached, so
        // the caller must pass it in with its pointers null.
        freeModules(m);
        if (failure)
            *failure = text;
        return false;
    }
    // Claimers are added only once every allocation has succeeded, so none is registered for a
    // module that a failure then frees.
    if (m->tonegen) {
        addConfigClaimer(&m->claimers, claimFor<tonegen_module, oscConfig>, m->tonegen);
        addConfigClaimer(&m->claimers, claimFor<tonegen_module, scannerConfig>, m->tonegen);
    }
    if (m->preamp)
        addConfigClaimer(&m->claimers, claimFor<preamp_module, ampConfig>, m->preamp);
    if (m->whirl)
        addConfigClaimer(&m->claimers, claimFor<whirl_module, whirlConfig>, m->whirl);
    if (m->reverb)
        addConfigClaimer(&m->claimers, claimFor<reverb_module, reverbConfig>, m->reverb);
    return true;
}

void buildModules(corvanthe_modules* m, double sampleRate)
{
    // Set before any module is initialised: the tone generator, vibrato and preamp calls are
    // passed no rate, and code such as getPercDecayConst_sec reads this global.
    SampleRateD = sampleRate;
    if (m->tonegen) {
        initToneGenerator(m->tonegen, m->controls);
        initVibrato(m->tonegen, m->controls);
    }
    if (m->preamp)
        initPreamp(m->preamp, m->controls);
    if (m->reverb)
        initReverb(m->reverb, m->controls, sampleRate);
    if (m->whirl)
        initWhirl(m->whirl, m->controls, sampleRate);
    initRunningConfig(m->state, m->controls);
}

void freeModules(corvanthe_modules* m)
{
    freeReverb(m->reverb);
    m->reverb = nullptr;
    freeWhirl(m->whirl);
    m->whirl = nullptr;
    freeToneGenerator(m->tonegen);
    m->tonegen = nullptr;
    freePreamp(m->preamp);
    m->preamp = nullptr;
    // Released after the modules that were given it and before the state it was allocated from.
    freeControlFunctions(m->controls);
    m->controls = nullptr;
    freeRunningConfig(m->state);
    m->state = nullptr;
    // The claimers hold raw module pointers, which now point at freed memory.
    m->claimers = {};
}
