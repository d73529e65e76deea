// The tone generator's key queue drain and fragment render as they were
// computed before the block-wise sums: part of the per-sample reference.
#include "ScalarReference.h"

#include "engine/tonegen.h"
#include "engine/vibrato.h"

#include <algorithm>
#include <cstring>

namespace {

// Key event word: bits 0-11 the key, bits 12-15 the kind.
constexpr int keyEventKindShift = 12;
constexpr uint16_t keyEventKeyMask = 0x0fff;
constexpr uint16_t keyEventRelease = 0;
constexpr uint16_t keyEventPress = 1;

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

template <bool add, bool ramp>
void runInstruction(tonegen_module* t, const render_instruction& in)
{
    float* dry = t->dryBuffer + in.offset;
    float* vibrato = t->vibratoInput + in.offset;
    float* percussion = t->percussionBuffer + in.offset;
    for (int i = 0; i < in.count; ++i) {
        const float s = in.source[i];
        float gDry = in.dryStart;
        float gVibrato = in.vibratoStart;
        float gPercussion = in.percussionStart;
        if constexpr (ramp) {
            const float e = in.envelope[i];
            gDry += (in.dryEnd - in.dryStart) * e;
            gVibrato += (in.vibratoEnd - in.vibratoStart) * e;
            gPercussion += (in.percussionEnd - in.percussionStart) * e;
        }
        if constexpr (add) {
            dry[i] += gDry * s;
            vibrato[i] += gVibrato * s;
            percussion[i] += gPercussion * s;
        } else {
            dry[i] = gDry * s;
            vibrato[i] = gVibrato * s;
            percussion[i] = gPercussion * s;
        }
    }
}

void runRenderProgram(tonegen_module* t)
{
    if (t->instructionWrite == t->instructions) {
        memset(t->dryBuffer, 0, sizeof t->dryBuffer);
        memset(t->vibratoInput, 0, sizeof t->vibratoInput);
        memset(t->percussionBuffer, 0, sizeof t->percussionBuffer);
        return;
    }
    for (; t->instructionRead < t->instructionWrite; ++t->instructionRead) {
        const render_instruction& in = *t->instructionRead;
        switch (in.opcode & (opAdd | opRamp)) {
        case 0:
            runInstruction<false, false>(t, in);
            break;
        case opAdd:
            runInstruction<true, false>(t, in);
            break;
        case opRamp:
            runInstruction<false, true>(t, in);
            break;
        default:
            runInstruction<true, true>(t, in);
            break;
        }
    }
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

void referenceGenerateFragment(tonegen_module* t, float* out)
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

    runRenderProgram(t);

    const uint32_t routing = t->routingInUse;
    const bool vibratoOn = (routing & (routeLowerVibrato | routeUpperVibrato)) != 0;
    const bool percussionOn = (routing & routePercussion) != 0;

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

    const float swellTarget = t->swellTarget;
    const float swellSmoothing = t->swellSmoothing;
    const float percussionDecay = t->percussionDecay;
    float swell = t->swellCurrent;
    float percussionEnvelope = t->percussionEnvelope;
    for (int j = 0; j < fragmentFrames; ++j) {
        swell += (swellTarget - swell) * swellSmoothing + swellBias;
        const float p = percussionOn ? percussionEnvelope * t->percussionBuffer[j] : 0.0f;
        const float v = vibratoOn ? t->vibratoOutput[j] : 0.0f;
        const float compression = compressionStart + compressionStep * static_cast<float>(j);
        out[j] = (p + t->dryBuffer[j] + v) * compression * swell;
        if (percussionOn)
            percussionEnvelope *= percussionDecay;
    }
    t->swellCurrent = swell;
    t->compressionCurrent = compressionTarget;
    t->percussionEnvelope = percussionEnvelope;

    // Single triggering: a new stroke only once every upper key is up.
    if (t->upperKeysDown == 0)
        t->percussionEnvelope = t->percussionStartLevel;
}

