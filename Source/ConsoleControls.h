// The console's controls in one table: each row names a control by its
// identifier, says which widget shows it and what a move records. The control
// road, the learn menu's identifiers, learned values and the recorded-control
// map read these rows.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

enum class ControlAction {
    drawbar,
    vibratoUpper,
    vibratoLower,
    percussionOn,
    percussionVolume,
    percussionDecay,
    percussionHarmonic,
    vibratoType,
    keyclick,
    reverb,
    expression,
    expressionCurve,
    eqHigh,
    eqMid,
    eqLow,
    rotarySpeed,
};

struct ConsoleControl {
    juce::String id;  // "upperDrawbar0", "percOnOff", "leslie", ...
    ControlAction action;
    juce::Component* widget;  // a Slider, a Button or the rotary switch
    int manual = 0;           // drawbars: 0 upper, 1 lower, 2 pedal
    int index = 0;            // drawbars: 0 = 16'
    // The controller message a move records (MIDI channel 1..16); no
    // recording when the controller is negative.
    int recordChannel = 1;
    int recordController = -1;
};

namespace ConsoleControls {

// Vibrato selector positions in the order the engine plays them.
inline const char* const vibratoNames[] = { "V1", "C1", "V2", "C2", "V3", "C3" };
// Controller 92 values recorded for the six positions.
inline constexpr int vibratoRecordedValues[] = { 10, 32, 53, 74, 95, 117 };
// The position a recorded controller-92 value came from.
inline int vibratoPositionFromRecorded(int value) { return juce::jlimit(0, 5, value * 6 / 128); }

// The expression pedal's gain: raw (0..1) raised to e^-k, k from the curve knob.
float expressionGain(float raw, float k);
float expressionCurveK(double curveKnob);

} // namespace ConsoleControls
