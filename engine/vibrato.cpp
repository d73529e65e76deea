#include "vibrato.h"

#include "tonegen.h"

void reset_vibrato(vibrato_scanner* v)
{
    v->currentTable = v->offsetTableV3;
    v->phase = 0;
    v->phaseIncrement = 0;
    v->position = 511;
    v->depthV1Samples = 3.0;
    v->depthV2Samples = 6.0;
    v->depthV3Samples = 9.0;
    v->rateHz = 7.25;
    v->chorus = 0;
}

void resetVibrato(tonegen_module* t)
{
    reset_vibrato(&t->scanner);
}
