// The console's rotary-speaker parameters. The eight rotor setters pass their
// value on to the engine at once; the other twenty-two only store it. Nothing
// is range-checked here: the dialog's sliders, the preset reader and the
// engine each hold values to their ranges. Message thread only.
#pragma once

#include "LeslieParameters.h"

#include <juce_core/juce_core.h>

// A forward declaration is enough for a pointer; the engine's full header is needed only where its
// setters are called.
class CorvantheAudioEngine;

// One array indexed like the parameter table holds the state. The named setters and getters merely
// fix an index, so the rules on precision and forwarding live in setValue alone.
class LeslieController {
public:
    // The member initialisers zero the array and null the engine pointer before the body fills in
    // the defaults.
    LeslieController();

    // Sends nothing: the engine keeps its rotor settings until a rotor setter runs.
    void setAudioEngine(CorvantheAudioEngine* engine) { audioEngine = engine; }
    // Null until an engine has been attached, and null again after setAudioEngine(nullptr).
    CorvantheAudioEngine* getAudioEngine() const { return audioEngine; }

    // The defaults again (both microphones closed); sends nothing.
    void resetToDefaults();

    // By table index: the setter of that parameter (integers truncated).
    double getValue(int index) const { return values[static_cast<size_t>(index)]; }
    // The index is not checked and must lie in 0..29. A comb delay of 38.9 is stored as 38; a
    // value outside the parameter's range is stored as given.
    void setValue(int index, double value);
    // Returns a copy, so later setters do not alter it. Its values already have stored precision,
    // so handing it back to setValues restores the same numbers.
    LeslieParameters::Values getValues() const { return values; }
    // All thirty setters in table order.
    void setValues(const LeslieParameters::Values& newValues);

    // Needs no instance, and its index must lie in 0..29 too. It differs from the table for the
    // two microphone widths: 0 here, 0.5 there.
    static double defaultValue(int index);

    // An int passes through double unchanged, so 7 is stored as exactly 7; a type outside 0..8 is
    // kept too.
    void setHornFilterAType(int v) { setValue(LeslieParameters::hornFilterAType, v); }
    // Widening float to double is exact, so the rounding in setValue leaves a finite argument as
    // it was.
    void setHornFilterAFrequency(float v) { setValue(LeslieParameters::hornFilterAFrequency, v); }
    void setHornFilterAQ(float v) { setValue(LeslieParameters::hornFilterAQ, v); }
    void setHornFilterAGain(float v) { setValue(LeslieParameters::hornFilterAGain, v); }
    void setHornFilterBType(int v) { setValue(LeslieParameters::hornFilterBType, v); }
    void setHornFilterBFrequency(float v) { setValue(LeslieParameters::hornFilterBFrequency, v); }
    void setHornFilterBQ(float v) { setValue(LeslieParameters::hornFilterBQ, v); }
    void setHornFilterBGain(float v) { setValue(LeslieParameters::hornFilterBGain, v); }
    void setDrumFilterType(int v) { setValue(LeslieParameters::drumFilterType, v); }
    void setDrumFilterFrequency(float v) { setValue(LeslieParameters::drumFilterFrequency, v); }
    void setDrumFilterQ(float v) { setValue(LeslieParameters::drumFilterQ, v); }
    void setDrumFilterGain(float v) { setValue(LeslieParameters::drumFilterGain, v); }
    void setHornCombAFeedback(float v) { setValue(LeslieParameters::hornCombAFeedback, v); }
    // Delays are whole numbers; the int argument keeps a caller from passing a fraction on
    // unnoticed into the store.
    void setHornCombADelay(int v) { setValue(LeslieParameters::hornCombADelay, v); }
    void setHornCombBFeedback(float v) { setValue(LeslieParameters::hornCombBFeedback, v); }
    void setHornCombBDelay(int v) { setValue(LeslieParameters::hornCombBDelay, v); }
    // First of the run that is forwarded: index 16 calls slot 0 of the engine's setter table,
    // provided an engine is attached.
    void setHornRPMSlow(float v) { setValue(LeslieParameters::hornRpmSlow, v); }
    void setHornRPMFast(float v) { setValue(LeslieParameters::hornRpmFast, v); }
    void setDrumRPMSlow(float v) { setValue(LeslieParameters::drumRpmSlow, v); }
    void setDrumRPMFast(float v) { setValue(LeslieParameters::drumRpmFast, v); }
    // The ramp settings follow the four speeds in the forwarded run; this one is index 20, slot 4.
    void setHornAcceleration(float v) { setValue(LeslieParameters::hornAcceleration, v); }
    void setHornDeceleration(float v) { setValue(LeslieParameters::hornDeceleration, v); }
    void setDrumAcceleration(float v) { setValue(LeslieParameters::drumAcceleration, v); }
    // Last of the forwarded run, index 23 and slot 7.
    void setDrumDeceleration(float v) { setValue(LeslieParameters::drumDeceleration, v); }
    // From index 24 on, values are only stored, whether or not an engine is attached.
    void setHornRadius(float v) { setValue(LeslieParameters::hornRadius, v); }
    void setDrumRadius(float v) { setValue(LeslieParameters::drumRadius, v); }
    void setHornLevel(float v) { setValue(LeslieParameters::hornLevel, v); }
    void setHornLeak(float v) { setValue(LeslieParameters::hornLeak, v); }
    // Overrides the closed start; resetToDefaults brings it back to 0.
    void setDrumMicWidth(float v) { setValue(LeslieParameters::drumMicWidth, v); }
    void setHornMicWidth(float v) { setValue(LeslieParameters::hornMicWidth, v); }

    // The stored value is already whole, so the conversion drops nothing.
    int getHornFilterAType() const { return asInt(LeslieParameters::hornFilterAType); }
    float getHornFilterAFrequency() const { return asFloat(LeslieParameters::hornFilterAFrequency); }
    float getHornFilterAQ() const { return asFloat(LeslieParameters::hornFilterAQ); }
    float getHornFilterAGain() const { return asFloat(LeslieParameters::hornFilterAGain); }
    int getHornFilterBType() const { return asInt(LeslieParameters::hornFilterBType); }
    float getHornFilterBFrequency() const { return asFloat(LeslieParameters::hornFilterBFrequency); }
    float getHornFilterBQ() const { return asFloat(LeslieParameters::hornFilterBQ); }
    float getHornFilterBGain() const { return asFloat(LeslieParameters::hornFilterBGain); }
    int getDrumFilterType() const { return asInt(LeslieParameters::drumFilterType); }
    float getDrumFilterFrequency() const { return asFloat(LeslieParameters::drumFilterFrequency); }
    float getDrumFilterQ() const { return asFloat(LeslieParameters::drumFilterQ); }
    float getDrumFilterGain() const { return asFloat(LeslieParameters::drumFilterGain); }
    float getHornCombAFeedback() const { return asFloat(LeslieParameters::hornCombAFeedback); }
    int getHornCombADelay() const { return asInt(LeslieParameters::hornCombADelay); }
    float getHornCombBFeedback() const { return asFloat(LeslieParameters::hornCombBFeedback); }
    int getHornCombBDelay() const { return asInt(LeslieParameters::hornCombBDelay); }
    // Reads this object's copy, not the engine's: a speed set before an engine was attached shows
    // here although it was not sent.
    float getHornRPMSlow() const { return asFloat(LeslieParameters::hornRpmSlow); }
    float getHornRPMFast() const { return asFloat(LeslieParameters::hornRpmFast); }
    float getDrumRPMSlow() const { return asFloat(LeslieParameters::drumRpmSlow); }
    float getDrumRPMFast() const { return asFloat(LeslieParameters::drumRpmFast); }
    float getHornAcceleration() const { return asFloat(LeslieParameters::hornAcceleration); }
    float getHornDeceleration() const { return asFloat(LeslieParameters::hornDeceleration); }
    float getDrumAcceleration() const { return asFloat(LeslieParameters::drumAcceleration); }
    float getDrumDeceleration() const { return asFloat(LeslieParameters::drumDeceleration); }
    float getHornRadius() const { return asFloat(LeslieParameters::hornRadius); }
    float getDrumRadius() const { return asFloat(LeslieParameters::drumRadius); }
    float getHornLevel() const { return asFloat(LeslieParameters::hornLevel); }
    float getHornLeak() const { return asFloat(LeslieParameters::hornLeak); }
    float getDrumMicWidth() const { return asFloat(LeslieParameters::drumMicWidth); }
    float getHornMicWidth() const { return asFloat(LeslieParameters::hornMicWidth); }

private:
    // Meant for integer parameters, whose stored values are whole and within int. On a float
    // parameter it would cut the fraction, 17.5 to 17, and a NaN or huge value would make the cast
    // undefined.
    int asInt(int index) const { return static_cast<int>(getValue(index)); }
    // Lossless for float parameters. An integer one could lose digits, as a float cannot hold each
    // whole number above 16777216.
    float asFloat(int index) const { return static_cast<float>(getValue(index)); }

    // Each value as its setter's type holds it, so the int getters never
    // convert a value beyond int and the float getters return what was set.
    LeslieParameters::Values values {};
    // Not owned. setValue calls through it, so whoever attached the engine must keep it alive or
    // attach null before it goes.
    CorvantheAudioEngine* audioEngine = nullptr;

    // A copy would share the engine pointer but hold its own values, leaving two objects able to
    // drive one engine.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LeslieController)
};
