// The module chain: the instance's modules built by the engine's factory,
// with the host's MIDI configuration and programme table joined to them, and
// every call the render callback and the direct setters make into them.
#pragma once

#include "../engine/amp.h"

struct corvanthe_engine;
struct corvanthe_modules;
struct midicfg_module;
struct progs_module;

// Joins the host to a module set: a programme table, and a MIDI
// configuration that follows the set's controller functions; the parser then
// offers them the midi.* and pgm.* keys and program.read lines. Null, or the
// failure's text after freeing what it took.
const char* joinHostParts(corvanthe_modules* modules, midicfg_module** midicfg, progs_module** progs);

// Allocates every module, the MIDI configuration and the programme table, and
// registers the host's claimers and programme reader with the parser; on a
// failure reports which part, frees what was taken and returns its text
// ("Failed to allocate tonegen" and the like). Null on success.
const char* chainAllocate(corvanthe_engine* engine);
// Empties the controller-function table and installs the default controller
// map; runs before any module registers its functions.
void chainPrimeControllers(corvanthe_engine* engine);
// Builds every module, boosts the pedal, builds the key tables and the
// channel routing, initialises amplifier and equaliser and sets the start
// registration.
void chainBuild(corvanthe_engine* engine);
// Releases the amplifier, the equaliser and every module.
void chainFree(corvanthe_engine* engine);

// Audio thread, under param_lock.
void chainDispatch(corvanthe_engine* engine, const unsigned char bytes[3]);
// Renders n (1..128) frames of the mono chain into rotary_left/rotary_right.
void chainRenderChunk(corvanthe_engine* engine, int n);
// Amplifier and equaliser in place over a whole interleaved stereo block.
void chainProcessBlock(float* interleaved, int frames);

// Direct parameters, message thread, under param_lock; the modules clamp.
enum rotor_parameter {
    rotorHornSlowRpm,
    rotorHornFastRpm,
    rotorDrumSlowRpm,
    rotorDrumFastRpm,
    rotorHornAcceleration,
    rotorHornDeceleration,
    rotorDrumAcceleration,
    rotorDrumDeceleration,
};
void chainSetRotor(corvanthe_engine* engine, rotor_parameter parameter, float value);
void chainSetKeyclick(corvanthe_engine* engine, float level);
void chainSetAmp(amp_param_id parameter, float value);
const char* chainAmpCabinetName(int index);
enum eq_band { eqBandLow, eqBandMid, eqBandHigh };
void chainSetEq(eq_band band, float value);
float chainGetEq(eq_band band);

// Prints the documentation of every configuration key; offered, no caller.
void dumpConfigDoc();
