// The module chain: every call the engine host makes into the sound modules,
// gathered here so that each module joins the chain in one place.
#pragma once

#include "../engine/amp.h"

struct corvanthe_engine;

// Allocates every module into the instance's module block, in the block's
// order of allocation; on a failure reports which, frees what was taken and
// returns false.
bool chainAllocate(corvanthe_engine* engine);
// Empties the controller-function table and installs the default controller
// map; runs before any module registers its functions.
void chainPrimeControllers(corvanthe_engine* engine);
// Builds every module, boosts the pedal, initialises amplifier and equaliser
// and sets the start registration.
void chainBuild(corvanthe_engine* engine);
// Releases the amplifier, the equaliser and every module.
void chainFree(corvanthe_engine* engine);

// Audio thread, under param_lock.
void chainDispatch(corvanthe_engine* engine, const unsigned char bytes[3]);
// Renders n (1..128) frames of the mono chain into rotary_left/rotary_right.
void chainRenderChunk(corvanthe_engine* engine, int n);
// Amplifier and equaliser in place over a whole interleaved stereo block.
void chainProcessBlock(float* interleaved, int frames);

// Direct parameters, message thread, under param_lock; values already clamped.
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
