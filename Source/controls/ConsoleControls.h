// The console's controls in one table. A row names a control by its
// identifier and holds what every part of the program needs of it: where its
// widget starts, its name and group in the MIDI controls window, its default learned controller, the
// controller message a move records, its place in a .cvn snapshot, how a
// learned, recorded or remote value places it, the facade call its position
// takes and its line in the console's log. The console binds a widget to each
// row by its identifier; learned values, the recorder, the snapshot,
// resynchronisation, the remote and the preset keys all go through these rows.
#pragma once

#include "ControlBoard.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

class CorvantheAudioEngine;

struct ControlDefinition;

// A move as a row's send and log steps see it: where the control goes, what
// its facade call takes for that position, and the board the other controls
// are read on.
struct ControlMove {
    const ControlDefinition& control;
    double position;
    float value;
    const ControlBoard& board;
};

// What one kind of control is, as data: every row points to its kind's law.
// Positions are what the widget shows: a drawbar 0..8, a switch 0 or 1, the
// vibrato selector 0..5, a knob 0..127, the rotary switch 0 stop, 1 slow, 2 fast.
struct ControlLaw {
    double lowest, highest, interval;  // the widget's range and step
    // Where the control rests: a snapshot without the control puts it there,
    // and a move made with no board reads the other controls there.
    double restPosition;
    bool isSwitch = false;  // a button that toggles
    bool isSlider = false;  // its own change handler sends, logs and records a move
    double (*positionFromLearned)(float value);
    double (*positionFromRemote)(double value);
    int (*recordedValue)(double position);
    float (*learnedFromRecorded)(int recorded);
    // What the facade call takes for the position; the board gives the other controls.
    float (*engineValue)(double position, const ControlBoard& board);
    void (*writeSnapshot)(juce::XmlElement& element, const char* attribute, double position);
    double (*readSnapshot)(const juce::XmlElement& element, const char* attribute, const ControlLaw& law);
};

// What a control's learn menu offers besides its mapping.
enum class LearnExtras {
    none,
    expressionSettings,  // the expression range and expression-to-EQ windows
    rotaryMode,          // the rotary switch's programme-change mode
};

struct ControlDefinition {
    juce::String id;  // "upperDrawbar0", "percOnOff", "leslie", ...
    const ControlLaw* law = nullptr;
    // Where its widget stands when the console opens; not always the law's
    // rest position, which a snapshot without the control gives.
    double startPosition = 0.0;
    // Its facade call, and its line in the console's log.
    void (*send)(CorvantheAudioEngine& engine, const ControlMove& move) = nullptr;
    void (*writeLog)(std::ostream& out, const ControlMove& move) = nullptr;
    int manual = 0;  // drawbars: 0 upper, 1 lower, 2 pedal
    int index = 0;   // drawbars: 0 = 16'
    juce::String name {};      // as the MIDI controls window lists it
    juce::String category {};  // the window's group; empty: not listed
    // The default learned mapping: a controller on MIDI channel 1..16; none
    // when the controller is negative.
    int defaultChannel = 1;
    int defaultController = -1;
    // The controller message a move records; none when negative.
    int recordChannel = 1;
    int recordController = -1;
    // Its attribute in a .cvn snapshot, in this child of the root (a
    // drawbar's in the group's "Drawbar<index>" element); not stored when null.
    const char* snapshotGroup = nullptr;
    const char* snapshotAttribute = nullptr;
    LearnExtras learnExtras = LearnExtras::none;

    bool isSwitch() const { return law->isSwitch; }  // percussion and vibrato on/off
    // Drawbars, the vibrato selector and the knobs: a slider, whose own change
    // handler sends, logs and records a move.
    bool isSlider() const { return law->isSlider; }
    bool isDrawbar() const;
};

namespace ConsoleControls {

// Every control, in the console's order.
const std::vector<ControlDefinition>& table();
const ControlDefinition* find(const juce::String& id);
// As find, with a drawbar known by its prefix and trailing number, as learned
// mappings name it ("lowerDrawbar" is the lower 16', "upperDrawbar01" the 5 1/3').
const ControlDefinition* findLearned(const juce::String& id);

// Where the control goes for a learned or played-back value (0..1).
double positionFromLearned(const ControlDefinition& control, float value);
// Where the control goes for a value the phone sends: a drawbar step, 0 or
// anything else for a switch, a selector position, 0..1 for a knob, 0 stop,
// 1 slow and anything else fast for the rotary switch.
double positionFromRemote(const ControlDefinition& control, double value);
// The controller value a move to the position records, and the learned value
// that puts the control back there when the recording plays.
int recordedValue(const ControlDefinition& control, double position);
float learnedFromRecorded(const ControlDefinition& control, int recorded);
// A control's place in a .cvn snapshot: written as its kind stores it, read
// back clamped into its range (its rest position when absent or unreadable).
void writeSnapshot(juce::XmlElement& element, const ControlDefinition& control, double position);
double readSnapshot(const juce::XmlElement& element, const ControlDefinition& control);
// A position as its share of the control's range (0..1), and back: how a
// preset keeps a knob and the phone is shown it.
double shareOfRange(const ControlDefinition& control, double position);
double positionAtShare(const ControlDefinition& control, double share);
// The whole step at or below the position, within the range: for the rotary
// switch, the speed a preset keeps and the phone is shown (0 stop, 1 slow, 2 fast).
int wholePosition(const ControlDefinition& control, double position);
// The control whose recorded message this is; null for any other message.
const ControlDefinition* findRecorded(int channel, int controller);

// Every control at its law's rest position (the expression curve straight),
// for a move made where there is no board.
const ControlBoard& restingBoard();

// What the control's facade call takes for the position: a drawbar or a
// knob as 0..1, an equaliser band 0..10, either expression knob the curved
// expression (which needs the other knob, read on the board), a switch 0 or
// 1, the selector or the rotary switch its position.
float engineValue(const ControlDefinition& control, double position, const ControlBoard& board);
// The control's position to the engine through its facade call.
void sendToEngine(CorvantheAudioEngine& engine, const ControlDefinition& control, double position,
                  const ControlBoard& board);
// Moves a control from outside the console (a learned value, the phone, a
// preset key) on the board, and while the engine runs sends the position
// asked for, not the one the widget snapped to (a slider's own change
// handler sends that one). Without a board the other controls read as at
// rest.
void moveAndSend(CorvantheAudioEngine* engine, const ControlDefinition& control, double position, ControlBoard* board,
                 ControlBoard::Reaction reaction);
// The console's log line for a move to the position.
void writeLogLine(std::ostream& out, const ControlDefinition& control, double position, const ControlBoard& board);

// Vibrato selector positions in the order the engine plays them.
inline const char* const vibratoNames[] = { "V1", "C1", "V2", "C2", "V3", "C3" };
// The position a recorded controller-92 value came from.
inline int vibratoPositionFromRecorded(int value) { return juce::jlimit(0, 5, value * 6 / 128); }

// The expression pedal's gain: raw (0..1) raised to e^-k, k from the curve knob.
float expressionGain(float raw, float k);
float expressionCurveK(double curveKnob);

} // namespace ConsoleControls
