// The build: turns a configured record into a playable instrument. Each
// wheel's signal reaches its terminal with leakage from its compartment
// partner, neighbouring transformers and neighbouring terminals; each key
// wires terminals to drawbar buses with a level that depends on key and
// drawbar (the taper); the key wiring leaks between a manual's buses. From
// this every key gets its final (wheel, bus, level) list once, and every
// wheel a wave buffer holding a whole number of its cycles.
#include "tonegen.h"

#include "controlFunctions.h"
#include "modules.h"
#include "randomDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <numbers>

namespace {

// Compartment partner of every wheel, 0 for none: 1-36 with 49-84 and
// 42-48 with 85-91; 37-41 have none.
struct WheelPairs {
    // Filled at compile time and symmetric: if a names b, b names a. Slot 0 stands for no wheel,
    // which lets 0 mean "no partner".
    uint16_t partner[wheelSlots] {};
    constexpr WheelPairs()
    {
        for (int w = 1; w <= 36; ++w) {
            partner[w] = static_cast<uint16_t>(w + 48);
            partner[w + 48] = static_cast<uint16_t>(w);
        }
        for (int w = 42; w <= 48; ++w) {
            partner[w] = static_cast<uint16_t>(w + 43);
            partner[w + 43] = static_cast<uint16_t>(w);
        }
    }
};
constexpr WheelPairs wheelPairs;

// (driver teeth, driven teeth) by note index, for 60 Hz and 50 Hz motors.
constexpr int gears60ratios[12][2] = {
    { 85, 104 }, { 71, 82 }, { 67, 73 }, { 35, 36 }, { 69, 67 }, { 12, 11 },
    { 37, 32 }, { 49, 40 }, { 48, 37 }, { 11, 8 }, { 67, 46 }, { 54, 35 },
};
constexpr int gears50ratios[12][2] = {
    { 17, 26 }, { 57, 82 }, { 11, 15 }, { 49, 63 }, { 33, 40 }, { 55, 63 },
    { 49, 53 }, { 49, 50 }, { 55, 53 }, { 11, 10 }, { 7, 6 }, { 90, 73 },
};

// Wheels in the order of their terminals (76 and 34 twice, 38 and 78 absent).
constexpr uint16_t terminalStrip[] = {
    85, 42, 30, 76, 66, 18, 6, 54, 90, 35, 83, 71, 23, 11, 59, 47, 40, 28, 76, 64, 16, 4, 52, 88,
    33, 81, 69, 21, 9, 57, 45, 34, 26, 74, 62, 14, 2, 50, 86, 43, 31, 79, 67, 19, 7, 55, 91, 36,
    84, 72, 24, 12, 60, 48, 41, 29, 77, 65, 17, 5, 53, 89, 34, 82, 70, 22, 10, 58, 46, 39, 27, 75,
    63, 15, 3, 51, 87, 32, 80, 68, 20, 8, 56, 44, 37, 25, 73, 61, 13, 1, 49, 0,
};
// Counts the real entries without the closing 0. The neighbour check in addTerminalStripCrosstalk
// needs this to stop at the last terminal.
constexpr int terminalStripLength = 91;

// Both transformer rows end in 0, which firstPosition and the right-neighbour test use as the stop
// mark.
constexpr uint16_t northTransformers[] = {
    85, 66, 90, 71, 47, 64, 86, 69, 45, 62, 86, 67, 91, 72, 48, 65, 89, 70, 46, 63, 87, 68, 44, 61, 0,
};
constexpr uint16_t southTransformers[] = {
    78, 54, 83, 59, 76, 52, 81, 57, 74, 50, 79, 55, 84, 60, 77, 53, 82, 58, 75, 51, 80, 56, 73, 49, 0,
};

// Semitones from a key's 8' note, by drawbar 16' .. 1'.
constexpr int drawbarOffsets[busesPerManual] = { -12, 7, 0, 12, 19, 24, 28, 31, 36 };

struct ModelRange {
    // fold lifts wheel numbers below the two fold limits by octaves. The first wheel anchors the
    // tuning in wheelFrequency, and the last one ends the loops in buildWheels.
    int firstWheel, lastWheel, firstFold, secondFold;
};
constexpr ModelRange modelRanges[3] = { { 10, 91, 1, 1 }, { 1, 82, 10, 10 }, { 10, 91, 1, 13 } };

// Taper in dB by key range and drawbar; a row holds for keys up to lastKey.
struct TaperRow {
    int lastKey;
    float db[busesPerManual];
};
// Rows must stay sorted by lastKey, because taperRow takes the first one that reaches the key: key
// 12 skips the row ending at 11 and gets the one ending at 13.
constexpr TaperRow taperTable[] = {
    { 11, { -10, -3.5, -7, -3.5, 7, 7, 3.5, 0, 0 } },
    { 13, { -7, -3.5, -7, -3.5, 7, 3.5, 3.5, 0, 0 } },
    { 14, { -7, -3.5, -7, -3.5, 3.5, 3.5, 0, 0, 0 } },
    { 16, { -7, 0, -7, -3.5, 3.5, 0, 0, 0, 0 } },
    { 19, { -3.5, 0, -3.5, 0, 3.5, 0, 0, 0, 0 } },
    { 21, { -3.5, 0, -3.5, 0, 0, 0, 0, 0, 0 } },
    { 23, { -3.5, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { 35, { 0, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { 36, { 3.5, 0, 0, 0, 0, 0, 0, 0, 0 } },
    { 37, { 3.5, 0, 3.5, 0, 0, 0, 0, 0, 0 } },
    { 38, { 3.5, 3.5, 3.5, 0, 0, 0, 0, 0, 0 } },
    { 39, { 3.5, 3.5, 3.5, -3.5, 0, 0, 0, 0, 0 } },
    { 40, { 3.5, 3.5, 3.5, -3.5, -3.5, 0, 0, 0, 0 } },
    { 41, { 3.5, 3.5, 3.5, -3.5, -3.5, -3.5, 0, 0, 0 } },
    { 42, { 3.5, 3.5, 3.5, -3.5, -3.5, -3.5, -3.5, 0, 0 } },
    { 47, { 3.5, 3.5, 3.5, -3.5, -3.5, -3.5, -3.5, -3.5, -7 } },
    { 48, { 7, 3.5, 3.5, -3.5, -3.5, -3.5, -3.5, -7, -7 } },
    { 49, { 7, 3.5, 7, -3.5, -3.5, -3.5, -3.5, -7, -7 } },
    { 53, { 7, 7, 7, -3.5, -7, -3.5, -7, -7, -7 } },
    { 60, { 7, 7, 7, -3.5, -7, -7, -7, -7, -7 } },
};

// Pedal key a plays wheel a + offset on bus 18 + index.
constexpr int pedalWheelOffsets[busesPerManual] = { 1, 20, 13, 25, 32, 37, 41, 44, 49 };

// Shortest wave buffer, so a fragment never reads more than a third of it.
constexpr int minWaveSamples = 384;

const ModelRange& rangeOf(const tonegen_module* t)
{
    // A model number outside 0 to 2 falls back to the last entry instead of indexing past the
    // table.
    return modelRanges[t->model >= 0 && t->model <= 2 ? t->model : 2];
}

bool isSoundingKey(int key)
{
    // Keys 0-60 and 64-124 are the two manuals and the pedals start at 128, so these two gaps of
    // three numbers carry no key.
    return !(key >= 61 && key <= 63) && !(key >= 125 && key <= 127);
}

int firstPosition(const uint16_t* table, int wheel)
{
    // The table must end in 0. For a wheel listed twice the earlier place wins, and a wheel that
    // is not listed gives -1.
    for (int p = 0; table[p] != 0; ++p)
        if (table[p] == wheel)
            return p;
    return -1;
}

/* ---- wiring -------------------------------------------------------------- */

void buildTerminals(tonegen_module* t)
{
    for (int w = 1; w <= numWheels; ++w) {
        // A terminal that already has entries from the configuration keeps exactly those: neither
        // its own wheel nor its partner is added.
        if (t->terminalLists[w])
            continue;
        const float leak = static_cast<float>(t->compartmentCrosstalk);
        // With a crosstalk of 0.01, terminal 13 gets wheel 13 at 0.99 and its partner 61 at 0.01.
        // The own share is reduced even for wheels 37-41, which have no partner.
        appendListElement(t, &t->terminalLists[w], w, 0, static_cast<float>(1.0 - t->compartmentCrosstalk));
        if (t->compartmentCrosstalk > 0.0 && wheelPairs.partner[w] >= 1)
            appendListElement(t, &t->terminalLists[w], wheelPairs.partner[w], 0, leak);
    }
}

void addTransformerCrosstalk(tonegen_module* t)
{
    if (!(t->transformerCrosstalk > 0.0))
        return;
    const float level = static_cast<float>(t->transformerCrosstalk);
    // 44 is the lowest wheel number in either transformer row, so lower wheels need no search.
    for (int w = 44; w <= numWheels; ++w) {
        const uint16_t* table = northTransformers;
        int p = firstPosition(table, w);
        if (p < 0) {
            table = southTransformers;
            p = firstPosition(table, w);
        }
        if (p < 0)
            continue;
        // The first transformer in a row has no left neighbour. In the north row wheel 66 sits at
        // position 1 and picks up 85 and 90.
        if (p > 0)
            appendListElement(t, &t->terminalLists[w], table[p - 1], 0, level);
        // Reading one place further is within the table, since p is a real entry and the closing 0
        // follows the last of them.
        if (table[p + 1] != 0)
            appendListElement(t, &t->terminalLists[w], table[p + 1], 0, level);
    }
}

void addTerminalStripCrosstalk(tonegen_module* t)
{
    if (!(t->terminalStripCrosstalk > 0.0))
        return;
    const float level = static_cast<float>(t->terminalStripCrosstalk);
    for (int w = 1; w <= numWheels; ++w) {
        // Wheels 76 and 34 sit on the strip twice, and just the neighbours of their first place
        // leak into them: 30 and 66 for wheel 76. The absent wheels 38 and 78 are skipped below.
        const int p = firstPosition(terminalStrip, w);
        if (p < 0)
            continue;
        if (p > 0)
            appendListElement(t, &t->terminalLists[w], terminalStrip[p - 1], 0, level);
        if (p + 1 < terminalStripLength)
            appendListElement(t, &t->terminalLists[w], terminalStrip[p + 1], 0, level);
    }
}

int fold(const ModelRange& range, int n)
{
    // Moves by whole octaves, so the note name is kept. For model 2 the lowest key's 16' asks for
    // wheel 1 and lands on 13; the top key's 1' asks for 109 and comes down through 97 to 85.
    while (n < range.firstFold)
        n += 12;
    while (n < range.secondFold)
        n += 12;
    while (n > numWheels)
        n -= 12;
    return n;
}

const float* taperRow(int keyIndex)
{
    for (const TaperRow& row : taperTable)
        if (keyIndex <= row.lastKey)
            return row.db;
    // Reached only for an index above 60; such a key shares the top row.
    return taperTable[std::size(taperTable) - 1].db;
}

void buildPedalTapers(tonegen_module* t)
{
    for (int a = 0; a < 32; ++a) {
        ListElement** list = &t->taperLists[128 + a];
        // Pedal keys with configured wires keep them and get no default ones. The same rule holds
        // for the manuals in applyManualDefaults.
        if (*list)
            continue;
        // Pedal key 0 gets wheel 1 on bus 18, wheel 20 on bus 19 and so on; the highest request,
        // 31 + 49 = 80, still lies within the wheels, so no folding is needed.
        for (int d = 0; d < busesPerManual; ++d)
            appendListElement(t, list, a + pedalWheelOffsets[d], 2 * busesPerManual + d, 1.0f);
    }
}

void addWiringCrosstalk(tonegen_module* t, int keyOffset, int busOffset)
{
    for (int i = 0; i <= 60; ++i) {
        const int k = keyOffset + i;
        // Crosstalk given in the configuration replaces the computed one for that key, and a key
        // without wires has nothing to leak.
        if (t->crosstalkLists[k] || !t->taperLists[k])
            continue;
        for (int b = busOffset; b < busOffset + busesPerManual; ++b)
            for (const ListElement* e = t->taperLists[k]; e; e = e->next) {
                // A wire does not leak into its own bus; skipping it also keeps the divisor below
                // from being zero.
                if (e->bus == b)
                    continue;
                // The leak falls with the distance between buses. At a setting of 0.01, a wire of
                // level 1 on bus 2 reaches bus 3 at 0.01 and bus 5 at about 0.0033.
                const float level = static_cast<float>(e->level * t->wiringCrosstalk / std::abs(b - e->bus));
                appendListElement(t, &t->crosstalkLists[k], e->wheel, b, level);
            }
    }
}

// Sums every path from a key's bus wiring through the terminals to the
// wheels, and keeps the pairs above the floor, sorted by wheel then bus.
void buildContributions(tonegen_module* t)
{
    float sums[wheelSlots][numBuses];
    // Marks the pairs some path has reached. The sum alone cannot tell: with a floor of 0,
    // untouched pairs at 0 would pass the test below and fill the list.
    bool met[wheelSlots][numBuses];
    for (int k = 0; k < numKeys; ++k) {
        if (!isSoundingKey(k))
            continue;
        // Both tables serve one key at a time, so they are cleared before the next key to keep its
        // levels separate.
        memset(sums, 0, sizeof sums);
        memset(met, 0, sizeof met);
        const ListElement* lists[2] = { t->taperLists[k], t->crosstalkLists[k] };
        for (const ListElement* list : lists)
            for (const ListElement* e = list; e; e = e->next) {
                // Wheel and bus index the terminal lists and the sums, so an entry outside the
                // tables is dropped before either is touched.
                if (e->wheel < 1 || e->wheel > numWheels || e->bus < 0 || e->bus >= numBuses)
                    continue;
                // A key wire goes to a terminal, not directly to a wheel. A wire of level 1 to
                // terminal 13, which holds wheel 13 at 0.99 and wheel 61 at 0.01, adds both levels
                // to the wire's bus.
                for (const ListElement* term = t->terminalLists[e->wheel]; term; term = term->next) {
                    const float v = term->level * e->level;
                    if (v == 0.0f || term->wheel < 1 || term->wheel > numWheels)
                        continue;
                    // Several paths may lead to the same wheel and bus, for example a taper wire
                    // and a leak; their levels add into one entry.
                    sums[term->wheel][e->bus] += v;
                    met[term->wheel][e->bus] = true;
                }
            }
        // Walking wheels and buses in order appends in sorted order.
        ListElement** tail = &t->contributionLists[k];
        while (*tail)
            tail = &(*tail)->next;
        for (int w = 1; w <= numWheels; ++w)
            for (int b = 0; b < numBuses; ++b) {
                // The floor is tested on the finished sum, so leaks that are too weak singly can
                // still count together. The negated comparison also drops a sum that is not a
                // number.
                if (!met[w][b] || !(sums[w][b] >= t->contributionFloor))
                    continue;
                // The next pointer is not set here, so the list ends correctly only if
                // newListElement hands it out as null.
                ListElement* e = newListElement(t);
                e->wheel = static_cast<int16_t>(w);
                e->bus = static_cast<int16_t>(b);
                // Applied after the floor test, so the minimum lifts pairs that were kept and does
                // not bring back those that were dropped.
                e->level = std::max(sums[w][b], static_cast<float>(t->contributionMin));
                *tail = e;
                tail = &e->next;
            }
    }
}

/* ---- wheels -------------------------------------------------------------- */

double levelCurve(const tonegen_module* t, int i, int lastWheel)
{
    const auto square = [](double x) { return x * x; };
    // 1 and 2 are the peak24 and peak46 choices of the configuration; other values use the spline.
    switch (t->eqMacro) {
    case 1:
    case 2: {
        const bool peak24 = t->eqMacro == 1;
        if (i <= 42) {
            // Here peak24 reaches its top where 1.8x = 1, near wheel 24. The peak46 branch keeps
            // rising from 0.7 at wheel 1 and gets to 1.0 at wheel 46 in the table below.
            const double x = (i - 1) / 42.0;
            return peak24 ? 1.0 - 0.2 * square(1.8 * x - 1.0) : 1.0 - 0.3 * square(0.6 * x - 1.0);
        }
        if (i <= 48) {
            static const double mid24[6] = { 0.872, 0.856, 0.831, 0.804, 0.8, 0.744 };
            static const double mid46[6] = { 0.952, 0.984, 0.996, 1.0, 0.996, 0.984 };
            return (peak24 ? mid24 : mid46)[i - 43];
        }
        // x runs from 0 at wheel 49 to 1 at the last wheel, and the guard prevents a division by
        // zero. peak24 falls from 0.559 to 0.1, peak46 from 0.928 to 0.2.
        const double x = lastWheel > 49 ? (i - 49) / static_cast<double>(lastWheel - 49) : 0.0;
        return peak24 ? 1.0 - 0.9 * square(0.3 * x + 0.7) : 1.0 - 0.8 * square(0.7 * x + 0.3);
    }
    default: {
        // Cubic Hermite spline between the two end values and slopes.
        const double x = (i - 1) / static_cast<double>(lastWheel - 1);
        const double x2 = x * x, x3 = x2 * x;
        const double h00 = 2 * x3 - 3 * x2 + 1, h10 = x3 - 2 * x2 + x, h01 = 3 * x2 - 2 * x3, h11 = x3 - x2;
        // With both end values 1 and both slopes 0 the first and third weights add to 1, which
        // gives a flat curve.
        const double v = h00 * t->eqP1y + h10 * t->eqR1y + h01 * t->eqP4y + h11 * t->eqR4y;
        // Steep slopes can push the spline beyond its end values, so the result is held between 0
        // and 1.
        return std::clamp(v, 0.0, 1.0);
    }
    }
}

double wheelFrequency(const tonegen_module* t, int i, int firstWheel)
{
    // Equal temperament puts the first wheel three octaves below the tuning note: 55 Hz for 440,
    // with a semitone more per wheel.
    if (t->temperament == 0)
        return t->tuning / 8.0 * std::pow(2.0, (i - firstWheel) / 12.0);
    // Counts semitones from the C below, so the first wheel is 9, an A. Wheel 1 gives 0 when the
    // range starts at 10, which keeps the divisions below non-negative.
    const int n = i + 9 - firstWheel;
    const int octave = n / 12;
    const int note = n % 12;
    // The top octave's wheels share 192 teeth and use the gear five notes up.
    const double teeth = n < 84 ? std::pow(2.0, octave + 1) : 192.0;
    // The last wheel of each model has n = 90, so note + 5 ends at 11, the last table entry. More
    // wheels would read past it.
    const int* ratio = (t->temperament == 2 ? gears50ratios : gears60ratios)[n < 84 ? note : note + 5];
    const double revolutionsPerSecond = t->temperament == 2 ? 25.0 : 20.0;
    // For the first wheel on the 60 Hz set: 2 teeth * 20 turns * 11 / 8 = 55 Hz at a tuning of
    // 440. Other tunings scale this in proportion.
    return (t->tuning / ratio[1]) * (teeth * revolutionsPerSecond * ratio[0] / 440.0);
}

// The shortest buffer of at least 384 samples that holds a whole number of
// cycles to within the precision, or the closest one when none does.
size_t waveLength(double f, double sampleRate, double precision)
{
    // Rounded up, so that even the fewest cycles tried fill the minimum length.
    const int minCycles = static_cast<int>(std::ceil(f * minWaveSamples / sampleRate));
    // Allows 4096 samples up to 48 kHz and 8192 up to 96 kHz, so high rates still find enough
    // cycles to choose from.
    const int maxCycles =
        static_cast<int>(std::floor(4096.0 * std::ceil(sampleRate / 48000.0) * f / sampleRate));
    double bestError = 99999.9;
    // Used when the range of cycle counts is empty; at least one cycle is then taken.
    double length = std::rint(std::max(1, minCycles) * sampleRate / f);
    for (int c = minCycles; c <= maxCycles; ++c) {
        // At 55 Hz and 48 kHz, 1 to 4 cycles are tried. One needs 872.73 samples and four need
        // 3490.91; with a precision of 0.001 none is close enough, so the smallest error wins and
        // the length is 3491.
        const double exact = c * sampleRate / f;
        const double error = std::fabs(exact - std::rint(exact));
        if (error < bestError) {
            bestError = error;
            length = std::rint(exact);
        }
        if (error < precision)
            break;
    }
    return static_cast<size_t>(length);
}

void synthesiseWheel(tonegen_module* t, int i, double sampleRate)
{
    oscillator& o = t->oscillators[i];
    double levels[numHarmonics + 1] = {};
    for (int h = 1; h <= numHarmonics; ++h)
        levels[h] = t->harmonicLevels[h - 1];
    // List 0 applies to every wheel and list i to this one. Both add to the basic levels instead
    // of replacing them, and the element's wheel field carries the harmonic number.
    const ListElement* lists[2] = { t->harmonicLists[0], t->harmonicLists[i] };
    for (const ListElement* list : lists)
        for (const ListElement* e = list; e; e = e->next)
            if (e->wheel >= 1 && e->wheel <= numHarmonics)
                levels[e->wheel] += e->level;

    double absSum = 0.0;
    for (int h = 1; h <= numHarmonics; ++h)
        absSum += std::fabs(levels[h]);
    // A wheel whose harmonics add up to nothing is silent rather than NaN;
    // a wheel merely at level 0 keeps its dither.
    const bool hasTone = absSum > 0.0;
    // Dividing by the sum of magnitudes keeps the peak within the wheel's attenuation whatever the
    // phases: levels 1, 0.5 and -0.5 add to 2, so each is halved first.
    const double scale = hasTone ? o.attenuation / absSum : 0.0;

    bool kept[numHarmonics + 1] = {};
    // Harmonics at or above half the sample rate would alias and are left out. They still count in
    // the sum above, so a wheel that loses some gets quieter.
    for (int h = 1; h <= numHarmonics; ++h)
        kept[h] = h * o.frequency < sampleRate / 2.0;

    // About half the samples carry one bit of 16-bit dither.
    const float dither = static_cast<float>(1.0 / 32767.0);
    const double twoPi = 2.0 * std::numbers::pi;
    for (size_t s = 0; s < o.length; ++s) {
        double v = 0.0;
        // The phase is brought back to within half a turn of zero before the sine, so the argument
        // stays small over a long buffer.
        for (int h = 1; h <= numHarmonics; ++h)
            if (kept[h])
                v += levels[h] * std::sin(std::remainder(twoPi * h * o.frequency * s / sampleRate, twoPi));
        float sample = static_cast<float>(v * scale);
        // The draw stands first in the test, so a silent wheel uses up as many random numbers as a
        // sounding one and later draws do not shift.
        if (drawRandom() < 1073741823 && hasTone)
            sample += dither;
        o.wave[s] = sample;
    }
}

void buildWheels(tonegen_module* t, double sampleRate)
{
    const ModelRange& range = rangeOf(t);
    for (int i = 1; i <= range.lastWheel; ++i) {
        t->oscillators[i].attenuation = levelCurve(t, i, range.lastWheel);
        // A configured level replaces the curve's value; it is not multiplied with it.
        if (t->eqvSet[i])
            t->oscillators[i].attenuation = t->eqv[i];
    }
    // Needs the attenuations from the loop above, since synthesiseWheel scales by them. Within a
    // wheel the order matters too: frequency gives the length, and the length gives the buffer
    // size.
    for (int i = 1; i <= range.lastWheel; ++i) {
        oscillator& o = t->oscillators[i];
        o.activeIndex = -1;
        o.flags = 0;
        o.position = 0;
        o.frequency = wheelFrequency(t, i, range.firstWheel);
        o.length = waveLength(o.frequency, sampleRate, t->wavePrecision);
        o.wave = static_cast<float*>(malloc(o.length * sizeof(float)));
        // There is no way to go on without a wave, so a failed allocation ends the program.
        if (!o.wave) {
            fprintf(stderr, "FATAL:Memory allocation failed in initOscillators. Offending request:\n");
            fprintf(stderr, "Wave buffer for osc=%d of size %zu bytes.", i, o.length * sizeof(float));
            exit(1);
        }
        synthesiseWheel(t, i, sampleRate);
    }
}

/* ---- tables and start state ---------------------------------------------- */

void buildKeyCompression(tonegen_module* t)
{
    // More keys held sum more wheels: the gain falls so a full chord does not clip.
    static const double exponents[9] = { -0.05799, -0.101455, -0.124935, -0.14976, -0.17609,
                                         -0.204115, -0.234075, -0.249875, -0.24999 };
    t->keyCompression[0] = 1.0f;
    t->keyCompression[1] = 1.0f;
    // The gain falls from about 0.875 with two keys to 0.562, or -5 dB, with ten.
    for (int k = 2; k <= 10; ++k)
        t->keyCompression[k] = static_cast<float>(std::pow(10.0, exponents[k - 2]));
    // Continues from -5 dB at 11 keys in even steps down to -9 dB at index 127.
    for (int j = 0; j <= 116; ++j)
        t->keyCompression[11 + j] = static_cast<float>(dBToGain(-5.0 - 4.0 * 0.00862069 * j));
}

void setInitialDrawbars(tonegen_module* t)
{
    // Pairs of bus and setting; buses not named stay at the 0 that initToneGenerator gave them.
    static const int initial[][2] = { { 0, 7 }, { 1, 7 }, { 2, 8 }, { 9, 7 }, { 10, 8 },
                                      { 11, 7 }, { 18, 7 }, { 20, 8 } };
    for (const auto& bs : initial)
        applyDrawbarSetting(t, bs[0], bs[1]);
}

void setInitialPercussion(tonegen_module* t)
{
    t->percussionBus = t->percussionBusB;
    t->percussionSoft = 0;
    t->percussionFast = 1;
    // The fields below repeat the state chosen above, normal volume and fast decay, as ready
    // values; they have to change together with those flags.
    t->percussionStartLevel = t->percussionGain * t->percussionNormalStart;
    t->percussionSwellFactor = t->percussionSwellFactors[0];
    t->percussionDecay = t->percussionDecays[0];
    t->routing &= ~routePercussion;
    // A trigger bus of -1 means that no drawbar gives way to percussion. Otherwise percussion
    // starts off, so that bus gets back the level of its own drawbar setting.
    if (t->percussionTriggerBus >= 0) {
        t->busLevels[t->percussionTriggerBus] =
            t->drawbarGains[t->percussionTriggerBus][t->percussionTriggerSetting];
        t->drawbarsChanged = 1;
    }
    t->percussionEnabled = 0;
}

void registerControllerFunctions(tonegen_module* t, control_function_table* controls)
{
    static const char* const drawbarNames[busesPerManual] = { "drawbar16", "drawbar513", "drawbar8",
                                                              "drawbar4",  "drawbar223", "drawbar2",
                                                              "drawbar135", "drawbar113", "drawbar1" };
    static const char* const divisions[3] = { "upper.", "lower.", "pedal." };
    useMIDIControlFunction(controls, "swellpedal1", setSwellPedal1FromMIDI, t);
    useMIDIControlFunction(controls, "swellpedal2", setSwellPedal2FromMIDI, t);
    for (int division = 0; division < 3; ++division)
        for (int d = 0; d < busesPerManual; ++d) {
            // Rewritten on each pass, so the name is valid only during the call. The longest, such
            // as "upper.drawbar513", has 16 characters.
            char name[32];
            snprintf(name, sizeof name, "%s%s", divisions[division], drawbarNames[d]);
            // The names must stay in bus order, because the position picks the function:
            // "lower.drawbar8" is 1 * 9 + 2 = 11.
            useMIDIControlFunction(controls, name, drawbarFunctions[division * busesPerManual + d], t);
        }
    useMIDIControlFunction(controls, "percussion.enable", setPercEnableFromMIDI, t);
    useMIDIControlFunction(controls, "percussion.decay", setPercDecayFromMIDI, t);
    useMIDIControlFunction(controls, "percussion.harmonic", setPercHarmonicFromMIDI, t);
    useMIDIControlFunction(controls, "percussion.volume", setPercVolumeFromMIDI, t);
}

} // namespace

void applyManualDefaults(tonegen_module* t, int keyOffset, int busOffset)
{
    const ModelRange& range = rangeOf(t);
    for (int i = 0; i <= 60; ++i) {
        ListElement** list = &t->taperLists[keyOffset + i];
        if (*list)
            continue;
        // Takes the position within the manual, not the key number, so both manuals share one
        // taper.
        const float* db = taperRow(i);
        // Key 0 gives wheel 13 on the 8' drawbar and wheel 1 on the 16' one, before folding.
        for (int d = 0; d < busesPerManual; ++d)
            appendListElement(t, list, fold(range, i + 13 + drawbarOffsets[d]), busOffset + d,
                              static_cast<float>(dBToGain(db[d])));
    }
}

void initToneGenerator(tonegen_module* t, control_function_table* controls)
{
    const double sampleRate = SampleRateD;

    t->controls = controls;
    t->percussionSoft = 0;
    t->percussionFast = 0;
    t->percussionEnvelope = 0.0f;
    memset(t->keyDown, 0, sizeof t->keyDown);
    t->keysDown = 0;
    t->upperKeysDown = 0;
    memset(t->busLevels, 0, sizeof t->busLevels);
    // Reader and writer start at the same place, so no instruction is pending.
    t->instructionWrite = t->instructions;
    t->instructionRead = t->instructions;
    // Wheels outside the model's range never sound, but must read as idle.
    for (oscillator& o : t->oscillators)
        o.activeIndex = -1;

    t->swellSmoothing = static_cast<float>(156.825 / sampleRate);

    // A negative length means that the configuration gave none, so a default for this sample rate
    // is taken. The cap of 128 samples below holds for both kinds.
    if (t->clickMinLength < 0)
        t->clickMinLength = defaultClickMinLength(sampleRate);
    if (t->clickMaxLength < 0)
        t->clickMaxLength = defaultClickMaxLength(sampleRate);
    t->clickMinLength = std::min(t->clickMinLength, 128);
    t->clickMaxLength = std::min(t->clickMaxLength, 128);

    // Has to run before the two crosstalk steps: it skips terminals that already have entries, so
    // terminals filled by crosstalk first would never get their own wheel.
    buildTerminals(t);
    addTransformerCrosstalk(t);
    addTerminalStripCrosstalk(t);
    applyManualDefaults(t, 0, 0);
    applyManualDefaults(t, 64, busesPerManual);
    buildPedalTapers(t);
    // Reads the taper lists, so the manuals must be wired by now. The pedals get no computed
    // crosstalk.
    addWiringCrosstalk(t, 0, 0);
    addWiringCrosstalk(t, 64, busesPerManual);
    // Follows all wiring steps, as it flattens the terminal, taper and crosstalk lists into the
    // final ones; later changes to those would not reach a key.
    buildContributions(t);
    buildWheels(t, sampleRate);
    buildKeyCompression(t);
    initEnvelopes(t);

    // Setting 0 is silent and 8 is full level, in even steps. This must be filled before the
    // percussion setup, which reads the trigger bus's gain from it.
    for (auto& row : t->drawbarGains)
        for (int s = 0; s < numDrawbarSettings; ++s)
            row[s] = static_cast<float>(s / 8.0);

    setInitialDrawbars(t);
    setInitialPercussion(t);
    registerControllerFunctions(t, controls);
}
