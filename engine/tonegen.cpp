/*
 * Creates and destroys the tone generator module, supplies the elements for its lists and holds a
 * few simple setters. allocTonegen sets the defaults, and the setters then change single fields,
 * leaving them as they were when a value is out of range. List elements are carved from blocks
 * owned by the module, so freeToneGenerator releases every list at once with the blocks and only
 * the wave buffers need freeing one by one.
 */
#include "tonegen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

/* ---- element pool ---------------------------------------------------------
 * Blocks of 200 slots from the C allocator. The first block's slot 0 links
 * the further blocks and its slot 1 heads the free list; later blocks give
 * only slot 0 to the link. Elements are never returned before the module is
 * freed, so addresses stay stable. */

static ListElement* allocPoolBlock()
{
    // Running out of memory here ends the process, so callers use the returned block without a
    // null check.
    auto* block = static_cast<ListElement*>(calloc(poolBlockSlots, sizeof(ListElement)));
    if (!block) {
        fprintf(stderr, "FATAL: memory allocation failed in ListElement\n");
        exit(2);
    }
    return block;
}

// Links slots first..199 of a block in address order.
static ListElement* linkFreeSlots(ListElement* block, int first)
{
    // With first = 2 this links 2 to 3 and so on up to 198 to 199; slot 199 then ends the list.
    for (int i = first; i < poolBlockSlots - 1; ++i)
        block[i].next = &block[i + 1];
    block[poolBlockSlots - 1].next = nullptr;
    return &block[first];
}

ListElement* newListElement(tonegen_module* t)
{
    if (!t->poolBlocks) {
        t->poolBlocks = allocPoolBlock();
        t->poolBlocks[0].next = nullptr;
        // Slots 0 and 1 are reserved, which leaves 198 elements in the first block; each later
        // block gives 199.
        t->poolBlocks[1].next = linkFreeSlots(t->poolBlocks, 2);
    }
    ListElement* head = t->poolBlocks;
    // When the free list is empty, a new block is inserted directly behind the first one. It takes
    // over the old link before the first block points to it, so the chain still reaches every
    // block. The first block stays in front because it holds the free-list head.
    if (!head[1].next) {
        ListElement* block = allocPoolBlock();
        block[0].next = head[0].next;
        head[0].next = block;
        head[1].next = linkFreeSlots(block, 1);
    }
    ListElement* e = head[1].next;
    head[1].next = e->next;
    // Cuts the element off from the free list; otherwise a caller's list would run on into unused
    // slots.
    e->next = nullptr;
    return e;
}

void appendListElement(tonegen_module* t, ListElement** list, int wheel, int bus, float level)
{
    ListElement* e = newListElement(t);
    e->wheel = static_cast<int16_t>(wheel);
    e->bus = static_cast<int16_t>(bus);
    e->level = level;
    // Walks the links rather than the elements, so an empty list needs no special case: the new
    // element goes into the list head itself. Every append passes the whole list, so its cost
    // grows with the length.
    ListElement** tail = list;
    while (*tail)
        tail = &(*tail)->next;
    *tail = e;
}

// Expects the first pool block, not the head of a list. Every element in these blocks becomes
// invalid, whichever list holds it.
void freeListElements(ListElement* firstBlock)
{
    while (firstBlock) {
        ListElement* next = firstBlock[0].next;
        free(firstBlock);
        firstBlock = next;
    }
}

/* ---- lifecycle ----------------------------------------------------------- */

tonegen_module* allocTonegen()
{
    // Zeroed memory leaves the list heads and wave pointers null, so the module can be freed even
    // before anything is built.
    auto* t = static_cast<tonegen_module*>(calloc(1, sizeof(tonegen_module)));
    if (!t)
        return nullptr;

    t->poolBlocks = nullptr;
    t->activeCount = 0;
    // Both pointers start on the same word, with no event waiting; the end pointer lies one past
    // the last word.
    t->keyQueueWrite = t->keyQueue;
    t->keyQueueRead = t->keyQueue;
    t->keyQueueEnd = t->keyQueue + keyQueueWords;
    t->keyQueueDropped = 0;
    t->keysDown = 0;
    t->instructionWrite = t->instructions;
    t->instructionRead = t->instructions;

    t->attackModel = 1;
    t->releaseModel = 1;
    t->attackClickLevel = 0.1f;
    t->releaseClickLevel = 0.1f;
    t->keyclickGain = 0.2f;
    t->clickMinLength = -1;
    t->clickMaxLength = -1;

    t->routing = 0;
    t->routingInUse = 0;
    t->percussionBus = 4;
    t->percussionBusA = 3;
    t->percussionBusB = 4;
    t->upperKeysDown = 0;
    t->swellGain = 0.07f;
    t->outputLevel = 0.07f;
    t->tuning = 440.0;
    t->temperament = 1;

    // Position 0 in activeList is a real one, so the zero left by calloc would mark every
    // oscillator as sounding.
    for (oscillator& o : t->oscillators)
        o.activeIndex = -1;
    t->drawbarsChanged = 0;

    t->percussionEnabled = 0;
    t->percussionTriggerBus = 8;
    t->percussionTriggerSetting = 0;
    t->percussionSoft = 0;
    t->percussionFast = 1;
    t->percussionFastSeconds = 1.0;
    t->percussionSlowSeconds = 4.0;
    t->percussionEnvelope = 0.0f;
    t->percussionStartLevel = 0.0f;
    t->percussionDecay = 0.0f;
    t->percussionGain = 11.0f;
    t->percussionNormalStart = 1.0f;
    t->percussionSoftStart = 0.5012f;
    t->percussionDecays[0] = 0.9995f;
    t->percussionDecays[1] = 0.9995f;
    t->percussionDecays[2] = 0.9999f;
    t->percussionDecays[3] = 0.9999f;
    t->percussionSwellFactors[0] = 0.60512f;
    t->percussionSwellFactors[1] = 1.0f;
    t->percussionSwellFactor = 1.0f;

    t->model = 2;
    t->wavePrecision = 0.001;
    t->eqMacro = 0;
    t->eqvCeiling = 1.0;
    t->eqP1y = 1.0;
    t->eqR1y = 0.0;
    t->eqP4y = 1.0;
    t->eqR4y = 0.0;

    // -52 dB, the leakage a neighbouring terminal or wire picks up.
    t->compartmentCrosstalk = 0.0025118815;
    t->transformerCrosstalk = 0.0;
    t->terminalStripCrosstalk = 0.0025118815;
    t->wiringCrosstalk = 0.0025118815;
    t->contributionFloor = 0.0000158;
    t->contributionMin = 0.0;
    // Index 0 is harmonic 1; harmonics 2 to 12 keep the zero level from calloc.
    t->harmonicLevels[0] = 1.0;

    t->swellTarget = 1.0f;
    t->swellCurrent = 1.0f;
    t->swellSmoothing = 0.0f;
    t->percussionLastSample = 0.0f;
    t->compressionCurrent = 1.0f;
    t->controls = nullptr;

    resetVibrato(t);
    return t;
}

void freeToneGenerator(tonegen_module* t)
{
    if (!t)
        return;
    freeListElements(t->poolBlocks);
    // Wheels without a wave hold null, which free accepts.
    for (oscillator& o : t->oscillators)
        free(o.wave);
    free(t);
}

/* ---- settings read by the build ------------------------------------------ */

void setToneGeneratorModel(tonegen_module* t, int model)
{
    if (model >= 0 && model <= 2)
        t->model = model;
}

void setWavePrecision(tonegen_module* t, double precision)
{
    // Zero, negative values and NaN all fail this comparison and leave the old precision in place.
    if (precision > 0.0)
        t->wavePrecision = precision;
}

void setTuning(tonegen_module* t, double hz)
{
    // Accepts one octave either side of 440 Hz, both ends included; NaN fails the test too.
    if (hz >= 220.0 && hz <= 880.0)
        t->tuning = hz;
}

double dBToGain(double db)
{
    // Amplitude ratio, hence the divisor 20: 0 dB gives 1, 20 dB gives 10 and -52 dB about
    // 0.00251.
    return std::pow(10.0, db / 20.0);
}

/* ---- routing ------------------------------------------------------------- */

static void setRoutingBit(tonegen_module* t, uint32_t bit, int on)
{
    // Any non-zero value switches the bit on; the other routing bits keep their state.
    if (on)
        t->routing |= bit;
    else
        t->routing &= ~bit;
}

void setVibratoUpper(tonegen_module* t, int on)
{
    setRoutingBit(t, routeUpperVibrato, on);
}

void setVibratoLower(tonegen_module* t, int on)
{
    setRoutingBit(t, routeLowerVibrato, on);
}

int getVibratoRouting(tonegen_module* t)
{
    // Masks out the percussion bits, so the result is 0 for none, 1 lower, 2 upper or 3 both:
    // routing 14 gives 2.
    return static_cast<int>(t->routing & (routeLowerVibrato | routeUpperVibrato));
}
