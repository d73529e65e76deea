// Key events and fragment rendering: the tone generator's real-time path.
// Key presses and releases are queued as small words. Once per fragment the
// queue is drained into the wheels' bus mixes, a render program of one or two
// instructions per sounding wheel is compiled and run into three signals (dry,
// vibrato-bound, percussion), and these are combined with the percussion
// envelope, the key-compression gain and the smoothed swell gain. A wheel
// whose keys changed is ramped along a key-click envelope, so its gain moves
// inside a fragment only as that envelope shapes it.
//
// Everything here runs on the audio thread: nothing allocates, locks or prints.
#include "tonegen.h"

#include "vectorLanes.h"
#include "vibrato.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// Key event word: bits 0-11 the key, bits 12-15 the kind.
constexpr int keyEventKindShift = 12;
constexpr uint16_t keyEventKeyMask = 0x0fff;
constexpr uint16_t keyEventRelease = 0;
constexpr uint16_t keyEventPress = 1;

// Keys below this are the upper manual's; they re-arm the percussion.
constexpr int firstLowerKey = 64;

// Opcode bits of a render instruction.
constexpr int16_t opAdd = 1;   // add into the signals instead of storing
constexpr int16_t opRamp = 2;  // gains move along the envelope

// Neighbouring wheels take different click shapes from the envelope set.
constexpr int envelopeChoices = 8;

// Added to every swell step so the smoothed gain never sinks into denormals.
constexpr float swellBias = 1e-12f;

// A wheel sounds at most two instructions (one more where its wave wraps).
static_assert(2 * numWheels <= maxRenderInstructions);

uint16_t* nextKeySlot(tonegen_module* t, uint16_t* slot)
{
    ++slot;
    return slot == t->keyQueueEnd ? t->keyQueue : slot;
}

// The ring keeps one slot free so that full and empty differ, and keeps room
// for a release of every key: a press is queued only while at least that
// much stays free after it. So a release always finds room, whatever fills
// the ring, and no key is left held. A refused word is counted; unread words
// are never overwritten.
constexpr int releaseReserve = numKeys;

int freeKeySlots(const tonegen_module* t)
{
    const long size = t->keyQueueEnd - t->keyQueue;
    const long used = (t->keyQueueWrite - t->keyQueueRead + size) % size;
    return static_cast<int>(size - 1 - used);
}

bool queueKeyWord(tonegen_module* t, uint16_t word, int keepFree)
{
    if (freeKeySlots(t) <= keepFree) {
        ++t->keyQueueDropped;
        return false;
    }
    *t->keyQueueWrite = word;
    t->keyQueueWrite = nextKeySlot(t, t->keyQueueWrite);
    return true;
}

// The key's state changes only with a queued word, so the wheel mixes that
// the drain builds always match the keys held.
bool releaseHeldKey(tonegen_module* t, int key)
{
    if (!queueKeyWord(t, static_cast<uint16_t>(key), 0))
        return false;
    t->keyDown[key] = 0;
    if (key < firstLowerKey)
        --t->upperKeysDown;
    --t->keysDown;
    return true;
}

// Model 1 leaves wheels 83..91 without a wave buffer although keys still name
// them: such wheels never enter the mixes, so nothing reads their waves.
bool isPlayable(const oscillator& o)
{
    return o.wave != nullptr && o.length >= static_cast<size_t>(fragmentFrames);
}

void applyKeyWord(tonegen_module* t, uint16_t word)
{
    const int kind = word >> keyEventKindShift;
    const int key = word & keyEventKeyMask;
    if ((kind != keyEventRelease && kind != keyEventPress) || key >= numKeys)
        return;
    for (const ListElement* e = t->contributionLists[key]; e; e = e->next) {
        const int w = e->wheel;
        const int b = e->bus;
        if (w < 1 || w > numWheels || b < 0 || b >= numBuses)
            continue;
        oscillator& o = t->oscillators[w];
        if (!isPlayable(o))
            continue;
        oscillator_mix& m = t->mixes[w];
        if (kind == keyEventRelease) {
            m.busLevel[b] -= e->level;
            m.busCount[b] -= 1;
            m.refCount -= 1;
            if (m.refCount == 0)
                o.flags = oscReleased | oscMixChanged;
            else
                o.flags |= oscMixChanged;
        } else {
            if (m.refCount == 0) {
                o.flags = oscStarted | oscMixChanged;
                if (o.activeIndex == -1) {
                    o.activeIndex = t->activeCount;
                    t->activeList[t->activeCount++] = w;
                }
            } else {
                o.flags |= oscMixChanged;
            }
            m.busLevel[b] += e->level;
            m.busCount[b] += 1;
            m.refCount += 1;
        }
    }
}

void drainKeyQueue(tonegen_module* t)
{
    uint16_t* read = t->keyQueueRead;
    while (read != t->keyQueueWrite) {
        applyKeyWord(t, *read);
        read = nextKeySlot(t, read);
    }
    t->keyQueueRead = read;
}

struct SignalGains {
    float dry, percussion, vibrato;
};

SignalGains gainsOf(const oscillator_mix& m)
{
    return { m.dryLevel, m.percussionLevel, m.vibratoLevel };
}

float weightedSum(const oscillator_mix& m, const float* busLevels, int firstBus)
{
    float sum = 0.0f;
    for (int b = firstBus; b < firstBus + busesPerManual; ++b)
        sum += m.busLevel[b] * busLevels[b];
    return sum;
}

void recomputeDivisionSums(const tonegen_module* t, oscillator_mix& m)
{
    m.upperSum = weightedSum(m, t->busLevels, 0);
    m.lowerSum = weightedSum(m, t->busLevels, busesPerManual);
    m.pedalSum = weightedSum(m, t->busLevels, 2 * busesPerManual);
}

// The percussion takes the key contributions on its bus unweighted by that
// bus's drawbar; each manual's sum goes dry or through the scanner.
void recomputeSignalGains(const tonegen_module* t, oscillator_mix& m)
{
    const uint32_t routing = t->routingInUse;
    const int percussionBus = t->percussionBus;
    m.percussionLevel = (routing & routePercussion) && percussionBus >= 0 && percussionBus < numBuses
                            ? m.busLevel[percussionBus]
                            : 0.0f;
    m.dryLevel = m.pedalSum;
    m.vibratoLevel = 0.0f;
    if (routing & routeUpperVibrato)
        m.vibratoLevel += m.upperSum;
    else
        m.dryLevel += m.upperSum;
    if (routing & routeLowerVibrato)
        m.vibratoLevel += m.lowerSum;
    else
        m.dryLevel += m.lowerSum;
}

void emitInstruction(tonegen_module* t, int16_t opcode, int count, size_t offset, const float* source,
                     const float* envelope, SignalGains start, SignalGains end)
{
    render_instruction* in = t->instructionWrite++;
    in->opcode = opcode;
    in->count = count;
    in->offset = offset;
    in->source = source;
    in->envelope = envelope;
    in->dryStart = start.dry;
    in->dryEnd = end.dry;
    in->percussionStart = start.percussion;
    in->percussionEnd = end.percussion;
    in->vibratoStart = start.vibrato;
    in->vibratoEnd = end.vibrato;
}

// One fragment of the wheel's wave; where the buffer ends inside the
// fragment the reading continues from its start in a second instruction.
void emitWaveReading(tonegen_module* t, oscillator& o, int16_t opcode, const float* envelope, SignalGains start,
                     SignalGains end)
{
    const size_t frames = fragmentFrames;
    const size_t length = o.length;
    const size_t p = std::min(o.position, length);
    if (p + frames <= length) {
        emitInstruction(t, opcode, fragmentFrames, 0, o.wave + p, envelope, start, end);
        o.position = p + frames;
        return;
    }
    const size_t tail = length - p;
    if (tail > 0)
        emitInstruction(t, opcode, static_cast<int>(tail), 0, o.wave + p, envelope, start, end);
    emitInstruction(t, opcode, static_cast<int>(frames - tail), tail, o.wave, envelope ? envelope + tail : nullptr,
                    start, end);
    o.position = frames - tail;
}

// Returns the number of wheels released in this fragment (in releasedWheels).
int compileRenderProgram(tonegen_module* t, bool routingChanged)
{
    int released = 0;
    for (int k = 0; k < t->activeCount; ++k) {
        const int w = t->activeList[k];
        oscillator& o = t->oscillators[w];
        oscillator_mix& m = t->mixes[w];
        const uint16_t f = o.flags;
        const int16_t store = k == 0 ? 0 : opAdd;

        if (f & oscReleased) {
            emitWaveReading(t, o, store | opRamp, t->releaseEnvelopes[k % envelopeChoices], gainsOf(m), SignalGains {});
            t->releasedWheels[released++] = static_cast<uint16_t>(w);
        } else {
            const SignalGains start = (f & oscStarted) ? SignalGains {} : gainsOf(m);
            const bool sumsChanged = (f & oscMixChanged) || t->drawbarsChanged;
            if (sumsChanged)
                recomputeDivisionSums(t, m);
            if (sumsChanged || routingChanged)
                recomputeSignalGains(t, m);
            // A drawbar or routing change reaches a wheel no key changed one
            // fragment later, as a step without a ramp.
            if (f & (oscStarted | oscMixChanged))
                emitWaveReading(t, o, store | opRamp, t->attackEnvelopes[k % envelopeChoices], start, gainsOf(m));
            else
                emitWaveReading(t, o, store, nullptr, start, start);
        }
        o.flags = 0;
    }
    return released;
}

void removeReleasedWheels(tonegen_module* t, int released)
{
    for (int r = 0; r < released; ++r) {
        oscillator& o = t->oscillators[t->releasedWheels[r]];
        const int slot = o.activeIndex;
        const int last = --t->activeCount;
        if (slot != last) {
            const int moved = t->activeList[last];
            t->activeList[slot] = moved;
            t->oscillators[moved].activeIndex = slot;
        }
        o.activeIndex = -1;
    }
}

// One of the three signals of an instruction: its gain moves from start to
// end along the envelope. Four samples at a time, eight where the processor
// has AVX2, the rest one by one; every sample gets the same two or three
// operations either way.
template <bool add, bool ramp>
inline void accumulateFrom(int i, float* signal, const render_instruction& in, float start, float end)
{
    const float* source = in.source;
    const float* envelope = in.envelope;
    for (; i < in.count; ++i) {
        float g = start;
        if constexpr (ramp)
            g += (end - start) * envelope[i];
        if constexpr (add)
            signal[i] += g * source[i];
        else
            signal[i] = g * source[i];
    }
}

template <bool add, bool ramp>
void accumulate(float* signal, const render_instruction& in, float start, float end)
{
    const __m128 g0 = _mm_set1_ps(start);
    const __m128 slope = _mm_set1_ps(end - start);
    const float* const source = in.source;
    const float* const envelope = in.envelope;
    const int count = in.count;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128 g = g0;
        if constexpr (ramp)
            g = _mm_add_ps(g0, _mm_mul_ps(slope, _mm_loadu_ps(envelope + i)));
        __m128 v = _mm_mul_ps(g, _mm_loadu_ps(source + i));
        if constexpr (add)
            v = _mm_add_ps(_mm_loadu_ps(signal + i), v);
        _mm_storeu_ps(signal + i, v);
    }
    accumulateFrom<add, ramp>(i, signal, in, start, end);
}

template <bool add, bool ramp>
__attribute__((target("avx2"))) void accumulateWide(float* signal, const render_instruction& in, float start,
                                                    float end)
{
    const __m256 g0 = _mm256_set1_ps(start);
    const __m256 slope = _mm256_set1_ps(end - start);
    const float* const source = in.source;
    const float* const envelope = in.envelope;
    const int count = in.count;
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 g = g0;
        if constexpr (ramp)
            g = _mm256_add_ps(g0, _mm256_mul_ps(slope, _mm256_loadu_ps(envelope + i)));
        __m256 v = _mm256_mul_ps(g, _mm256_loadu_ps(source + i));
        if constexpr (add)
            v = _mm256_add_ps(_mm256_loadu_ps(signal + i), v);
        _mm256_storeu_ps(signal + i, v);
    }
    accumulateFrom<add, ramp>(i, signal, in, start, end);
}

// The gains of one of the three signals in an instruction.
struct signal_gains {
    float render_instruction::*start;
    float render_instruction::*end;
};

constexpr signal_gains dryGains { &render_instruction::dryStart, &render_instruction::dryEnd };
constexpr signal_gains vibratoGains { &render_instruction::vibratoStart, &render_instruction::vibratoEnd };
constexpr signal_gains percussionGains { &render_instruction::percussionStart, &render_instruction::percussionEnd };

// A whole fragment added at a constant gain: every sounding wheel whose keys
// did not change gives one, and runs of them are summed four wheels at a
// time, so that the signal is loaded and stored once for four of them. Each
// sample still adds the wheels one after the other, in program order.
bool isWholeConstantAddition(const render_instruction& in)
{
    return (in.opcode & (opAdd | opRamp)) == opAdd && in.count == fragmentFrames;
}

// The gains and sources are taken into locals first: the signal's stores
// could otherwise alias them, and each would be loaded again every lane.
template <int wheels>
void addWheels(float* signal, const float* const* sources, const float* gains)
{
    __m128 g[wheels];
    const float* s[wheels];
    for (int k = 0; k < wheels; ++k) {
        g[k] = _mm_set1_ps(gains[k]);
        s[k] = sources[k];
    }
    for (int i = 0; i < fragmentFrames; i += 4) {
        __m128 v = _mm_loadu_ps(signal + i);
        for (int k = 0; k < wheels; ++k)
            v = _mm_add_ps(v, _mm_mul_ps(g[k], _mm_loadu_ps(s[k] + i)));
        _mm_storeu_ps(signal + i, v);
    }
}

template <int wheels>
__attribute__((target("avx2"))) void addWheelsWide(float* signal, const float* const* sources, const float* gains)
{
    __m256 g[wheels];
    const float* s[wheels];
    for (int k = 0; k < wheels; ++k) {
        g[k] = _mm256_set1_ps(gains[k]);
        s[k] = sources[k];
    }
    for (int i = 0; i < fragmentFrames; i += 8) {
        __m256 v = _mm256_loadu_ps(signal + i);
        for (int k = 0; k < wheels; ++k)
            v = _mm256_add_ps(v, _mm256_mul_ps(g[k], _mm256_loadu_ps(s[k] + i)));
        _mm256_storeu_ps(signal + i, v);
    }
}

void addWheels(float* signal, const float* const* sources, const float* gains, int wheels)
{
    using add_wheels = void (*)(float*, const float* const*, const float*);
    static constexpr add_wheels narrow[] = { addWheels<1>, addWheels<2>, addWheels<3>, addWheels<4> };
    static constexpr add_wheels wide[] = { addWheelsWide<1>, addWheelsWide<2>, addWheelsWide<3>, addWheelsWide<4> };
    if (wheels > 0)
        (wideLanes ? wide : narrow)[wheels - 1](signal, sources, gains);
}

template <bool add, bool ramp>
void runInstruction(float* signal, const render_instruction& in, const signal_gains& g)
{
    const auto sum = wideLanes ? accumulateWide<add, ramp> : accumulate<add, ramp>;
    sum(signal + in.offset, in, in.*g.start, in.*g.end);
}

// A wheel whose gain into a signal stays 0 would add only zeros, which leave
// every sum as it is (a sum of exactly 0 may keep the other sign of zero), so
// it is not added.
void runSignal(const tonegen_module* t, float* signal, const signal_gains& g)
{
    const render_instruction* in = t->instructions;
    const render_instruction* const last = t->instructionWrite;
    while (in < last) {
        if (isWholeConstantAddition(*in)) {
            const float* sources[4];
            float gains[4];
            int wheels = 0;
            for (; in < last && wheels < 4 && isWholeConstantAddition(*in); ++in)
                if (in->*g.start != 0.0f) {
                    sources[wheels] = in->source;
                    gains[wheels++] = in->*g.start;
                }
            addWheels(signal, sources, gains, wheels);
            continue;
        }
        const bool silent = in->*g.start == 0.0f && in->*g.end == 0.0f;
        switch (in->opcode & (opAdd | opRamp)) {
        case 0:
            runInstruction<false, false>(signal, *in, g);
            break;
        case opAdd:
            if (!silent)
                runInstruction<true, false>(signal, *in, g);
            break;
        case opRamp:
            runInstruction<false, true>(signal, *in, g);
            break;
        default:
            if (!silent)
                runInstruction<true, true>(signal, *in, g);
            break;
        }
        ++in;
    }
}

// Signals the routing leaves unheard are not summed: the fragment's mix
// never reads them, and a signal switched on is stored again from its first
// instruction.
void runRenderProgram(tonegen_module* t, bool vibratoOn, bool percussionOn)
{
    if (t->instructionWrite == t->instructions) {
        memset(t->dryBuffer, 0, sizeof t->dryBuffer);
        if (vibratoOn)
            memset(t->vibratoInput, 0, sizeof t->vibratoInput);
        if (percussionOn)
            memset(t->percussionBuffer, 0, sizeof t->percussionBuffer);
        return;
    }
    runSignal(t, t->dryBuffer, dryGains);
    if (vibratoOn)
        runSignal(t, t->vibratoInput, vibratoGains);
    if (percussionOn)
        runSignal(t, t->percussionBuffer, percussionGains);
    t->instructionRead = t->instructionWrite;
}

// The percussion sounds as the negative first difference of its wheels'
// signal, which brightens the stroke; the difference runs on across fragments.
void differentiatePercussion(tonegen_module* t)
{
    float* p = t->percussionBuffer;
    const float lastOfFragment = p[fragmentFrames - 1];
    for (int j = fragmentFrames - 1; j > 0; --j)
        p[j] = p[j - 1] - p[j];
    p[0] = t->percussionLastSample - p[0];
    t->percussionLastSample = lastOfFragment;
}

} // namespace

void oscKeyOff(tonegen_module* t, unsigned char key)
{
    if (key >= numKeys || !t->keyDown[key])
        return;
    releaseHeldKey(t, key);
}

void oscKeyOn(tonegen_module* t, unsigned char key)
{
    if (key >= numKeys)
        return;
    if (t->keyDown[key] && !releaseHeldKey(t, key))
        return;
    if (!queueKeyWord(t, static_cast<uint16_t>(key | (keyEventPress << keyEventKindShift)), releaseReserve))
        return;
    t->keyDown[key] = 1;
    if (key < firstLowerKey)
        ++t->upperKeysDown;
    ++t->keysDown;
}

void oscGenerateFragment(tonegen_module* t, float* out)
{
    const int held = std::clamp(t->keysDown, 0, keyCompressionEntries - 1);
    const float compressionTarget = t->keyCompression[held];

    t->instructionWrite = t->instructions;
    t->instructionRead = t->instructions;

    drainKeyQueue(t);

    const bool routingChanged = t->routing != t->routingInUse;
    if (routingChanged)
        t->routingInUse = t->routing;

    const int released = compileRenderProgram(t, routingChanged);
    t->drawbarsChanged = 0;
    removeReleasedWheels(t, released);

    const uint32_t routing = t->routingInUse;
    const bool vibratoOn = (routing & (routeLowerVibrato | routeUpperVibrato)) != 0;
    const bool percussionOn = (routing & routePercussion) != 0;

    runRenderProgram(t, vibratoOn, percussionOn);

    if (vibratoOn)
        vibratoProc(&t->scanner, t->vibratoInput, t->vibratoOutput, fragmentFrames);

    // The gain moves in equal steps to the target; it is stored as the target
    // itself so float steps leave no residue from fragment to fragment.
    const float compressionStart = t->compressionCurrent;
    const float compressionStep = (compressionTarget - compressionStart) / fragmentFrames;

    if (percussionOn) {
        differentiatePercussion(t);
        t->swellTarget = t->swellGain * t->percussionSwellFactor;
    } else {
        t->swellTarget = t->swellGain;
    }

    // The two recursions first, then the mix, which then needs no chain.
    const float swellTarget = t->swellTarget;
    const float swellSmoothing = t->swellSmoothing;
    float swell = t->swellCurrent;
    float swells[fragmentFrames];
    const float stepped = swell + ((swellTarget - swell) * swellSmoothing + swellBias);
    if (memcmp(&stepped, &swell, sizeof swell) == 0) {
        // At its fixed point a step leaves the gain where it is, bit for bit.
        for (float& s : swells)
            s = swell;
    } else {
        for (float& s : swells) {
            swell += (swellTarget - swell) * swellSmoothing + swellBias;
            s = swell;
        }
    }
    float percussion[fragmentFrames] = {};
    if (percussionOn) {
        const float percussionDecay = t->percussionDecay;
        float percussionEnvelope = t->percussionEnvelope;
        for (int j = 0; j < fragmentFrames; ++j) {
            percussion[j] = percussionEnvelope * t->percussionBuffer[j];
            percussionEnvelope *= percussionDecay;
        }
        t->percussionEnvelope = percussionEnvelope;
    }
    static const float silence[fragmentFrames] = {};
    const float* const vibrato = vibratoOn ? t->vibratoOutput : silence;
    for (int j = 0; j < fragmentFrames; ++j) {
        const float compression = compressionStart + compressionStep * static_cast<float>(j);
        out[j] = (percussion[j] + t->dryBuffer[j] + vibrato[j]) * compression * swells[j];
    }
    t->swellCurrent = swell;
    t->compressionCurrent = compressionTarget;

    // Single triggering: a new stroke only once every upper key is up.
    if (t->upperKeysDown == 0)
        t->percussionEnvelope = t->percussionStartLevel;
}
