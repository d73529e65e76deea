// The engine's module set and the factory that builds it without any audio
// device: the running state, the controller-function table and the sound
// modules, with the configuration claimers of the modules it holds. The
// engine host builds its instance with it; so do the fuzz targets and the
// test fixtures, for all modules or a few.
#pragma once

#include "cfgParser.h"

struct reverb_module;
struct whirl_module;
struct tonegen_module;
struct preamp_module;
struct running_config;
struct control_function_table;

struct corvanthe_modules {
    running_config* state;
    control_function_table* controls;
    tonegen_module* tonegen;  // the vibrato scanner lives in it
    preamp_module* preamp;
    reverb_module* reverb;
    whirl_module* whirl;
    config_claimers claimers;  // offered every configuration key, in order
};

// Which sound modules allocModules takes; the running state and the
// controller-function table come always.
enum module_kind : unsigned {
    moduleToneGenerator = 1,
    modulePreamp = 2,
    moduleReverb = 4,
    moduleWhirl = 8,
    allSoundModules = 15,
};

// Allocates into a zeroed block and registers the claimers of what it took.
// On a failure frees what it took, leaves *failure naming the part ("Failed
// to allocate tonegen" and the like) and returns false.
bool allocModules(corvanthe_modules* m, unsigned kinds, const char** failure);
// Sets SampleRateD and builds every allocated module in the fixed order (tone
// generator, vibrato scanner, preamp, reverb, rotary speaker), each
// registering its controller functions, then records the start values in the
// running state. Keys read before it reach the build.
void buildModules(corvanthe_modules* m, double sampleRate);
// Frees every module of the block and nulls its pointer; accepts a block
// that holds only some or none.
void freeModules(corvanthe_modules* m);

// The engine-wide sample rate that the module builds read; one engine
// instance exists at a time.
extern double SampleRateD;
