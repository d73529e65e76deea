// The engine instance's module block. Its order is fixed: the configuration
// parser, programme installation and MIDI dispatch find each module by place.
#pragma once

struct reverb_module;
struct whirl_module;
struct tonegen_module;
struct progs_module;
struct midicfg_module;
struct preamp_module;
struct running_config;

struct corvanthe_modules {
    reverb_module* reverb;
    whirl_module* whirl;
    tonegen_module* tonegen;
    progs_module* progs;
    midicfg_module* midicfg;
    preamp_module* preamp;
    running_config* state;
};

// The engine-wide sample rate; set by engine creation before any module is
// allocated, so one engine instance exists at a time.
extern double SampleRateD;
