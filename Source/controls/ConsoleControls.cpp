/*
 * Turns the positions of the console's controls into engine values, recorded controller values,
 * snapshot attributes and log lines, and back again. Each row of one table pairs a control's
 * identity and its send and log steps with a pointer to a law, a set of conversion functions
 * shared by controls that behave alike. The public functions look a row up by id or by recorded
 * channel and controller, then hand the conversion to its law. A law works out the engine value
 * from a position and the board, and the row's send step takes that value from the move. The board
 * matters to the two expression knobs, since each needs the other's position. The table is built
 * at first use and not changed afterwards, so pointers to its rows stay good.
 */
#include "ConsoleControls.h"

#include "ControlIds.h"
#include "common/CheckedNumbers.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <cmath>
#include <iterator>

namespace {

using Engine = CorvantheAudioEngine;
using Cc = CorvantheAudioEngine::Controller;
// Bounds the indexes into vibratoRecordedValues as well as the names, so both arrays need the same
// number of entries.
constexpr int numVibratoPositions = static_cast<int>(std::size(ConsoleControls::vibratoNames));

// Controller 92 values recorded for the six vibrato positions.
constexpr int vibratoRecordedValues[] = { 10, 32, 53, 74, 95, 117 };
// A rotary switch move records the value the facade sends for it.
constexpr const auto& rotaryRecordedValues = Engine::rotarySpeedValues;
// The rotary switch is stored in a snapshot as 1 stop, 0 slow, 2 fast.
constexpr int storedRotary[] = { 1, 0, 2 };
// The key click reaches the engine through no controller: it is learned
// from controller 20 by default and recorded as controller 80 on the second
// channel, where no other control records.
constexpr int keyclickLearnedController = 20;
constexpr int keyclickRecordedController = 80;

// A whole number in low..high; low for a value that is not a number.
int wholeIn(double value, int low, int high)
{
    // The clamp comes before the cast, because converting a double outside the range of int is
    // undefined. The fraction is then dropped, not rounded: 2.9 in 0..5 gives 2, and 9.0 gives 5.
    return std::isnan(value) ? low : static_cast<int>(juce::jlimit<double>(low, high, value));
}

// Recording, engine value and snapshot of a switch share this threshold, so they agree on any
// position between 0 and 1.
bool isSwitchedOn(double position) { return position > 0.5; }

// The rotary switch for a learned value: the lowest third slow, the middle
// stop, the top fast, so that what the switch records comes back as it was.
int rotaryPositionOf(float value)
{
    // Back to the 0..127 scale of a controller: 0.25 becomes 31.75 and gives slow (1), 0.5 becomes
    // 63.5 and gives stop (0), 0.75 becomes 95.25 and gives fast (2).
    const float x = value * 127.0f;
    return x < 43.0f ? 1 : (x < 86.0f ? 0 : 2);
}

// Position 127 gives 1 and 64 gives about 0.504; there is no clamp here, so the caller keeps the
// position in 0..127.
float knobFraction(double position) { return static_cast<float>(position) / 127.0f; }

// Both expression laws come through here with the same two positions, so moving either knob gives
// the engine the same gain for the same pair.
float curvedExpression(double expression, double curve)
{
    return ConsoleControls::expressionGain(knobFraction(expression), ConsoleControls::expressionCurveK(curve));
}

// A stored number: absent, unreadable as a number or not finite gives the
// rest position; anything else is clamped into the range.
double readStoredNumber(const juce::XmlElement& e, const char* name, const ControlLaw& law)
{
    if (!e.hasAttribute(name))
        return law.restPosition;
    const double value = e.getDoubleAttribute(name, law.restPosition);
    // Finiteness is tested before the clamp: NaN would pass through jlimit's comparisons
    // unchanged, and an infinity would turn into an end of the range instead of the rest position.
    return std::isfinite(value) ? juce::jlimit(law.lowest, law.highest, value) : law.restPosition;
}

// A stored whole number: text that is no number reads as 0, as the XML
// reader reads it; digits beyond the 64-bit range give the fallback (never a
// value wrapped into range); the rest is clamped.
int readStoredWhole(const juce::XmlElement& e, const char* name, int fallback, int low, int high)
{
    return CheckedNumbers::readIntAttribute(e, name, fallback, low, high, CheckedNumbers::Huge::fallback);
}

// The position goes out in the control's own units with its fraction, not as the engine value, so
// readStoredNumber can clamp it against the law's range.
void writeStoredNumber(juce::XmlElement& e, const char* name, double position) { e.setAttribute(name, position); }

// The inverse of recording for laws whose recorded value is already on the 0..127 scale: 127 gives
// 1 and 0 gives 0.
float learnedFraction(int recorded) { return static_cast<float>(recorded) / 127.0f; }

// A knob for a learned value, and for the phone's 0..1 in the knob's whole steps.
double knobFromLearned(float value) { return value * 127.0; }
double knobFromRemote(double value)
{
    // NaN is caught first because the clamp would let it through to the integer cast. The cast
    // drops the fraction, so 0.5 becomes 63.5 and then 63.
    return std::isnan(value) ? 0 : static_cast<int>(127.0f * juce::jlimit(0.0f, 1.0f, static_cast<float>(value)));
}
// Truncates, so 63.5 records as 63. It does not clamp: the position must already lie in 0..127 to
// be a valid controller value.
int knobRecorded(double position) { return static_cast<int>(position); }

// Recording truncates and reading back rounds, which returns each whole step to itself. Position 4
// records as 63 (63.5 cut); 63 * 8 / 127 is 3.97, rounded to 4, so the learned value is 0.5 and
// the position 4 again. Truncating on the way back as well would give 3.
const ControlLaw drawbarLaw {
    .lowest = 0.0, .highest = 8.0, .interval = 1.0, .restPosition = 8.0, .isSlider = true,
    .positionFromLearned = [](float value) { return value * 8.0; },  // the slider snaps to a whole step
    .positionFromRemote = [](double value) -> double { return wholeIn(value, 0, 8); },
    .recordedValue = [](double position) { return static_cast<int>(static_cast<float>(position) / 8.0f * 127.0f); },
    .learnedFromRecorded = [](int recorded) { return static_cast<float>(juce::roundToInt(recorded * 8 / 127.0)) / 8.0f; },
    .engineValue = [](double position, const ControlBoard&) { return static_cast<float>(position) / 8.0f; },
    .writeSnapshot = writeStoredNumber,
    .readSnapshot = readStoredNumber,
};

// A learned value must exceed one half, so controller value 64 (0.504) switches on and 63 (0.496)
// off. From the remote, anything but zero is on. Recording uses just the two ends, 127 and 0,
// which learnedFraction turns into 1 and 0, well clear of the threshold.
const ControlLaw switchLaw {
    .lowest = 0.0, .highest = 1.0, .interval = 1.0, .restPosition = 0.0, .isSwitch = true,
    .positionFromLearned = [](float value) { return value > 0.5f ? 1.0 : 0.0; },
    .positionFromRemote = [](double value) { return value != 0.0 ? 1.0 : 0.0; },
    .recordedValue = [](double position) { return isSwitchedOn(position) ? 127 : 0; },
    .learnedFromRecorded = learnedFraction,
    .engineValue = [](double position, const ControlBoard&) { return isSwitchedOn(position) ? 1.0f : 0.0f; },
    .writeSnapshot = [](juce::XmlElement& e, const char* name, double position) {
        // Written as a plain 1 or 0, a form that getBoolAttribute understands when the snapshot is
        // read.
        e.setAttribute(name, isSwitchedOn(position) ? 1 : 0);
    },
    .readSnapshot = [](const juce::XmlElement& e, const char* name, const ControlLaw&) {
        // A missing attribute reads as false, which is the same as the rest position, so the law
        // passed in is not needed.
        return e.getBoolAttribute(name) ? 1.0 : 0.0;
    },
};

// Positions are indexes into the vibrato names and recorded values. The conversions that index a
// table or feed the engine go through wholeIn, so a stray position cannot reach past the end.
const ControlLaw vibratoSelectorLaw {
    .lowest = 0.0, .highest = numVibratoPositions - 1.0, .interval = 1.0, .restPosition = 0.0, .isSlider = true,
    .positionFromLearned = [](float value) -> double {
        // Five equal steps cover everything below 1, and the sixth position is reached at the very
        // top: 64 / 127 * 5 is 2.52 and gives position 2, 126 / 127 * 5 is 4.96 and gives 4, and
        // 127 gives 5.
        return juce::jlimit(0, numVibratoPositions - 1, static_cast<int>(value * 5.0f));
    },
    .positionFromRemote = [](double value) -> double { return wholeIn(value, 0, numVibratoPositions - 1); },
    .recordedValue = [](double position) { return vibratoRecordedValues[wholeIn(position, 0, numVibratoPositions - 1)]; },
    .learnedFromRecorded = [](int recorded) {
        // A learned value v selects position (int)(v * 5), so the middle of
        // the position's fifth; the last position is v = 1.
        const int position = ConsoleControls::vibratoPositionFromRecorded(recorded);
        // Position 2 gives 2.5 / 5 = 0.5, which times 5 is 2.5 and truncates to 2. Without the
        // half, a small rounding error could land just under the step and select the position
        // below. Position 5 would give 1.1, hence the cut to 1.
        return juce::jmin(1.0f, (static_cast<float>(position) + 0.5f) / 5.0f);
    },
    .engineValue = [](double position, const ControlBoard&) {
        return static_cast<float>(wholeIn(position, 0, numVibratoPositions - 1));
    },
    .writeSnapshot = [](juce::XmlElement& e, const char* name, double position) {
        // Stored as a whole number, to match the whole-number reader below.
        e.setAttribute(name, static_cast<int>(position));
    },
    .readSnapshot = [](const juce::XmlElement& e, const char* name, const ControlLaw& law) -> double {
        // The fallback is the rest position, so a snapshot without this attribute selects position
        // 0.
        return readStoredWhole(e, name, static_cast<int>(law.restPosition), 0, numVibratoPositions - 1);
    },
};

// A knob 0..127; knobs differ in where they rest and in what their facade call takes.
constexpr ControlLaw knobLawWith(double restPosition, float (*engineValue)(double, const ControlBoard&))
{
    // Everything but the rest position and the engine conversion is common to the knobs. The rest
    // position is what a snapshot without the attribute gives; where the console starts is set
    // separately by each row's startPosition.
    return { .lowest = 0.0, .highest = 127.0, .interval = 1.0, .restPosition = restPosition, .isSlider = true,
             .positionFromLearned = knobFromLearned, .positionFromRemote = knobFromRemote,
             .recordedValue = knobRecorded, .learnedFromRecorded = learnedFraction, .engineValue = engineValue,
             .writeSnapshot = writeStoredNumber, .readSnapshot = readStoredNumber };
}

// The keyclick and reverb knobs: 0..1 to the engine.
const ControlLaw knobLaw = knobLawWith(0.0, [](double position, const ControlBoard&) { return knobFraction(position); });
// Either expression knob sends the curved expression, which needs the other;
// the curve rests in the middle, k = 0, the curve straight.
const ControlLaw expressionLaw = knobLawWith(127.0, [](double position, const ControlBoard& board) {
    // The curve is read from the board at the time of the call, so a change of curve takes effect
    // on the next move of the expression knob too.
    return curvedExpression(position, board.controlPosition("expressionCurve"));
});
// Here the roles are swapped: the moved position is the curve and the board supplies the
// expression. The result is still an expression gain, which is why this control's row sends it
// with setExpression.
const ControlLaw expressionCurveLaw = knobLawWith(63.5, [](double position, const ControlBoard& board) {
    return curvedExpression(board.controlPosition("expression"), position);
});
// The equaliser's bands: 0..10 to the engine.
const ControlLaw equaliserLaw
    = knobLawWith(0.0, [](double position, const ControlBoard&) { return knobFraction(position) * 10.0f; });

// Positions are 0 stop, 1 slow, 2 fast, while the recorded and stored forms each have their own
// numbering. From the remote, 0 and 1 must match exactly and any other number means fast.
const ControlLaw rotaryLaw {
    .lowest = 0.0, .highest = 2.0, .interval = 1.0, .restPosition = 0.0,
    .positionFromLearned = [](float value) -> double { return rotaryPositionOf(value); },
    .positionFromRemote = [](double value) -> double { return value == 0.0 ? 0 : value == 1.0 ? 1 : 2; },
    .recordedValue = [](double position) { return rotaryRecordedValues[wholeIn(position, 0, 2)]; },
    .learnedFromRecorded = learnedFraction,
    .engineValue = [](double position, const ControlBoard&) { return static_cast<float>(wholeIn(position, 0, 2)); },
    .writeSnapshot = [](juce::XmlElement& e, const char* name, double position) {
        // The position is an index into storedRotary, so it is clamped first. Stop is written as 1
        // and slow as 0, the reverse of their positions.
        e.setAttribute(name, storedRotary[juce::jlimit(0, 2, static_cast<int>(position))]);
    },
    .readSnapshot = [](const juce::XmlElement& e, const char* name, const ControlLaw&) -> double {
        // The limits are one wider than the stored values on each side, so a number out of range
        // does not turn into a valid setting. A stored 7 is clamped to 3, matches neither slow nor
        // fast and gives stop; with a limit of 2 it would have become fast. A missing attribute
        // gives 1, also stop.
        const int stored = readStoredWhole(e, name, storedRotary[0], -1, 3);
        return stored == storedRotary[1] ? 1 : stored == storedRotary[2] ? 2 : 0;
    },
};

// The table's positions are the facade's numbers: a row's send step passes
// them on by a cast, so the two must never drift apart.
constexpr bool sameManual(ManualType manual, Engine::Manual engine)
{
    // The drawbar counts are compared too, because the rows are generated from getNumDrawbars and
    // their indexes go straight to setDrawbar.
    return static_cast<int>(manual) == static_cast<int>(engine) && getNumDrawbars(manual) == Engine::numDrawbars(engine);
}
static_assert(sameManual(ManualType::Upper, Engine::Manual::Upper));
static_assert(sameManual(ManualType::Lower, Engine::Manual::Lower));
static_assert(sameManual(ManualType::Pedal, Engine::Manual::Pedal));
// The selector's highest position comes from the number of names and is passed to setVibratoType
// as a number, so the engine must have as many.
static_assert(std::size(ConsoleControls::vibratoNames) == Engine::numVibratoPositions);
// The leslie row casts a position straight to RotarySpeed, so the enumerators must keep these
// numbers.
static_assert(static_cast<int>(Engine::RotarySpeed::Stop) == 0 && static_cast<int>(Engine::RotarySpeed::Slow) == 1
              && static_cast<int>(Engine::RotarySpeed::Fast) == 2);
// The rotary law indexes this array with positions 0 to 2.
static_assert(std::size(Engine::rotarySpeedValues) == 3);

using Move = ControlMove;
// Tests the engine value and not the position. The percussion rows use it to choose between two
// named settings.
bool isOn(const Move& m) { return m.value > 0.5f; }
const char* onOff(const Move& m) { return isOn(m) ? "ON" : "OFF"; }

// An equaliser band's log line: its value 0..10 and its gain, flat at 5.
void logBand(std::ostream& out, const char* band, const Move& m, float decibelsPerStep)
{
    // With 3 dB per step a value of 10 shows as 15 dB and 0 as -15 dB; with 2 dB per step the ends
    // are 10 and -10. The starting position 64 gives about 5.04, slightly above flat.
    out << "EQ " << band << ": " << m.value << " (" << (m.value - 5.0f) * decibelsPerStep << " dB)";
}

// Builds the drawbar rows from a small table per manual and then adds the controls written out one
// by one. Ids must be unique, and so must each pair of record channel and controller, because the
// lookups return the first match.
std::vector<ControlDefinition> makeTable()
{
    std::vector<ControlDefinition> rows;
    const struct {
        ManualType manual;
        const char* label;
        const char* category;
        const char* snapshotGroup;
    } drawbarRows[] = {
        { ManualType::Upper, "Upper ", "Upper Manual Drawbars", "UpperDrawbars" },
        { ManualType::Lower, "Lower ", "Lower Manual Drawbars", "LowerDrawbars" },
        { ManualType::Pedal, "Pedal ", "Pedal Drawbars", "PedalDrawbars" },
    };
    for (const auto& row : drawbarRows) {
        // This number also picks the channel, as manual + 1. Drawbars with the same index on
        // different manuals share a controller number, and the channel is what tells them apart.
        const int manual = static_cast<int>(row.manual);
        for (int i = 0; i < getNumDrawbars(row.manual); ++i)
            rows.push_back({
                .id = ControlIds::drawbarId(row.manual, i), .law = &drawbarLaw, .startPosition = 8.0,
                .send = [](Engine& e, const Move& m) {
                    // The lambda captures nothing: manual and index come from the row carried by
                    // the move, so the same code serves every drawbar.
                    e.setDrawbar(static_cast<Engine::Manual>(m.control.manual), m.control.index, m.value);
                },
                .writeLog = [](std::ostream& out, const Move& m) {
                    out << "Drawbar " << getManualName(static_cast<ManualType>(m.control.manual)) << "["
                        << m.control.index << "] value=" << m.value;
                },
                .manual = manual, .index = i,
                .name = row.label + ControlIds::drawbarFootage(i), .category = row.category,
                .defaultChannel = manual + 1, .defaultController = Cc::firstDrawbar + i,
                .recordChannel = manual + 1, .recordController = Cc::firstDrawbar + i,
                .snapshotGroup = row.snapshotGroup, .snapshotAttribute = "value",
            });
    }
    // Fields left out keep their defaults. The equaliser bands and the expression curve name no
    // controller and no snapshot attribute.
    const ControlDefinition named[] = {
        {
            .id = "percOnOff", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) { e.setPercussion(isOn(m)); },
            .writeLog = [](std::ostream& out, const Move& m) { out << "Percussion " << onOff(m); },
            .name = "Percussion On/Off", .category = "Percussion",
            .defaultController = Cc::percussion, .recordController = Cc::percussion,
            .snapshotGroup = "Percussion", .snapshotAttribute = "onOff",
        },
        {
            .id = "percVol", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) {
                // Off means soft. Since a switch missing from a snapshot reads as off, such a
                // snapshot selects soft; in the same way it selects slow decay and the second
                // harmonic in the rows below.
                e.setPercussionVolume(isOn(m) ? Engine::PercVolume::Normal : Engine::PercVolume::Soft);
            },
            .writeLog = [](std::ostream& out, const Move& m) {
                out << "Percussion Volume " << (isOn(m) ? "NORMAL" : "SOFT");
            },
            .name = "Percussion Volume", .category = "Percussion",
            .defaultController = Cc::percussionVolume, .recordController = Cc::percussionVolume,
            .snapshotGroup = "Percussion", .snapshotAttribute = "volume",
        },
        {
            .id = "percDecay", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) {
                e.setPercussionDecay(isOn(m) ? Engine::PercDecay::Fast : Engine::PercDecay::Slow);
            },
            .writeLog = [](std::ostream& out, const Move& m) {
                out << "Percussion Decay " << (isOn(m) ? "FAST" : "SLOW");
            },
            .name = "Percussion Decay", .category = "Percussion",
            .defaultController = Cc::percussionDecay, .recordController = Cc::percussionDecay,
            .snapshotGroup = "Percussion", .snapshotAttribute = "decay",
        },
        {
            .id = "percHarm", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) {
                e.setPercussionHarmonic(isOn(m) ? Engine::PercHarm::Third : Engine::PercHarm::Second);
            },
            .writeLog = [](std::ostream& out, const Move& m) {
                out << "Percussion Harmonic " << (isOn(m) ? "3RD" : "2ND");
            },
            .name = "Percussion Harmonic", .category = "Percussion",
            .defaultController = Cc::percussionHarmonic, .recordController = Cc::percussionHarmonic,
            .snapshotGroup = "Percussion", .snapshotAttribute = "harmonic",
        },
        {
            .id = "vibUpper", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) { e.setVibratoUpper(isOn(m)); },
            .writeLog = [](std::ostream& out, const Move& m) { out << "Vibrato Upper " << onOff(m); },
            .name = "Vibrato Upper", .category = "Vibrato",
            .defaultController = Cc::vibratoUpper, .recordController = Cc::vibratoUpper,
            .snapshotGroup = "Vibrato", .snapshotAttribute = "upper",
        },
        {
            .id = "vibLower", .law = &switchLaw,
            .send = [](Engine& e, const Move& m) { e.setVibratoLower(isOn(m)); },
            .writeLog = [](std::ostream& out, const Move& m) { out << "Vibrato Lower " << onOff(m); },
            .name = "Vibrato Lower", .category = "Vibrato",
            .defaultController = Cc::vibratoLower, .recordController = Cc::vibratoLower,
            .snapshotGroup = "Vibrato", .snapshotAttribute = "lower",
        },
        {
            .id = "vibratoType", .law = &vibratoSelectorLaw,
            .send = [](Engine& e, const Move& m) { e.setVibratoType(static_cast<int>(m.value)); },
            .writeLog = [](std::ostream& out, const Move& m) {
                // Indexing by the value is within bounds because the selector's law clamps its
                // engine value to the positions that have names.
                out << "Vibrato Type: " << ConsoleControls::vibratoNames[static_cast<int>(m.value)];
            },
            .name = "Vibrato Type", .category = "Vibrato",
            .defaultController = Cc::vibratoType, .recordChannel = 2, .recordController = Cc::vibratoType,
            .snapshotGroup = "Vibrato", .snapshotAttribute = "type",
        },
        {
            .id = "keyclick", .law = &knobLaw, .startPosition = 64.0,
            .send = [](Engine& e, const Move& m) { e.setKeyclickLevel(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) {
                // Truncated to a whole percentage: the starting position 64 is a level of about
                // 0.504 and shows as 50%.
                out << "Keyclick Level: " << static_cast<int>(m.value * 100.0f) << "%";
            },
            .name = "Keyclick", .category = "Effects",
            .defaultController = keyclickLearnedController, .recordChannel = 2,
            .recordController = keyclickRecordedController,
            .snapshotGroup = "Knobs", .snapshotAttribute = "keyclick",
        },
        {
            .id = "reverb", .law = &knobLaw, .startPosition = 13.0,  // about 10 %
            .send = [](Engine& e, const Move& m) { e.setReverb(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) { out << "Reverb: " << m.value; },
            .name = "Reverb", .category = "Effects",
            .defaultController = Cc::reverb, .recordChannel = 2, .recordController = Cc::reverb,
            .snapshotGroup = "Knobs", .snapshotAttribute = "reverb",
        },
        {
            .id = "expression", .law = &expressionLaw, .startPosition = 64.0,
            .send = [](Engine& e, const Move& m) { e.setExpression(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) {
                // Shows the knob before and after the curve. The move carries the expression
                // knob's own position, so the curve setting has to be fetched from the board.
                out << "Expression: raw=" << knobFraction(m.position) << " gamma=" << m.value << " (k="
                    << ConsoleControls::expressionCurveK(m.board.controlPosition("expressionCurve")) << ")";
            },
            .name = "Expression", .category = "Effects",
            .defaultController = Cc::expression, .recordChannel = 2, .recordController = Cc::expression,
            .snapshotGroup = "Knobs", .snapshotAttribute = "expression",
            .learnExtras = LearnExtras::expressionSettings,
        },
        {
            // The whole step just past the middle, where the curve is straight.
            .id = "expressionCurve", .law = &expressionCurveLaw, .startPosition = 64.0,
            .send = [](Engine& e, const Move& m) { e.setExpression(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) {
                // The curve setting comes from the position, since the value here is already the
                // resulting expression gain.
                out << "Expression Curve K: " << ConsoleControls::expressionCurveK(m.position)
                    << " (processed value: " << m.value << ")";
            },
            .name = "Expression Curve",
        },
        {
            .id = "eqHigh", .law = &equaliserLaw, .startPosition = 64.0,  // just past flat
            .send = [](Engine& e, const Move& m) { e.setEQHigh(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) { logBand(out, "High", m, 3.0f); },
            .name = "EQ High",
        },
        {
            .id = "eqMid", .law = &equaliserLaw, .startPosition = 64.0,  // just past flat
            .send = [](Engine& e, const Move& m) { e.setEQMid(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) { logBand(out, "Mid", m, 2.0f); },
            .name = "EQ Mid",
        },
        {
            .id = "eqLow", .law = &equaliserLaw, .startPosition = 64.0,  // just past flat
            .send = [](Engine& e, const Move& m) { e.setEQLow(m.value); },
            .writeLog = [](std::ostream& out, const Move& m) { logBand(out, "Low", m, 3.0f); },
            .name = "EQ Low",
        },
        {
            .id = "leslie", .law = &rotaryLaw,
            .send = [](Engine& e, const Move& m) {
                // The value arrives as a float holding 0, 1 or 2, so it is made a whole number
                // before it becomes an enumerator.
                e.setRotarySpeed(static_cast<Engine::RotarySpeed>(static_cast<int>(m.value)));
            },
            .writeLog = [](std::ostream& out, const Move& m) {
                const char* const names[] = { "STOP", "SLOW (Chorale)", "FAST (Tremolo)" };
                // The names stand in the order of the positions, and the law's clamp to 0..2 keeps
                // the index inside them.
                out << "Leslie Rotary " << names[static_cast<int>(m.value)];
            },
            .name = "Leslie Rotary", .category = "Effects",
            .defaultController = Cc::rotarySpeed, .recordController = Cc::rotarySpeed,
            .snapshotGroup = "Leslie", .snapshotAttribute = "position",
            .learnExtras = LearnExtras::rotaryMode,
        },
    };
    rows.insert(rows.end(), std::begin(named), std::end(named));
    return rows;
}

} // namespace

// Compares addresses, so a row counts as a drawbar only if it points at this very law object; a
// copy with equal contents would not do.
bool ControlDefinition::isDrawbar() const { return law == &drawbarLaw; }

namespace ConsoleControls {

const std::vector<ControlDefinition>& table()
{
    // A local static is built once, on the first call, even if several threads arrive together.
    static const auto rows = makeTable();
    return rows;
}

// A linear search for an exact match; null for an unknown id, which callers have to check.
const ControlDefinition* find(const juce::String& id)
{
    for (const auto& c : table())
        if (c.id == id)
            return &c;
    return nullptr;
}

const ControlDefinition* findLearned(const juce::String& id)
{
    // An id that parses as a drawbar is rebuilt by drawbarId before the search, so the lookup uses
    // the table's own spelling. An index at or past the manual's drawbar count gives null at once
    // and does not go on to the plain search.
    if (const auto drawbar = ControlIds::parseDrawbar(id))
        return drawbar->index < getNumDrawbars(drawbar->manual) ? find(ControlIds::drawbarId(drawbar->manual, drawbar->index))
                                                                : nullptr;
    return find(id);
}

// The result can fall between steps: 0.3 on a drawbar gives about 2.4, and snapping it is left to
// the slider.
double positionFromLearned(const ControlDefinition& control, float value)
{
    return control.law->positionFromLearned(value);
}

// The scale of the incoming value depends on the law: knobs take 0..1, drawbars and the two
// selectors take position numbers, and switches take zero or not zero.
double positionFromRemote(const ControlDefinition& control, double value)
{
    return control.law->positionFromRemote(value);
}

// Expects a position within the control's range. The two selectors clamp it themselves, but
// drawbars and knobs convert whatever they are given.
int recordedValue(const ControlDefinition& control, double position) { return control.law->recordedValue(position); }

// Gives the value that positionFromLearned takes, so a recorded value reaches a position by way of
// the two calls.
float learnedFromRecorded(const ControlDefinition& control, int recorded)
{
    return control.law->learnedFromRecorded(recorded);
}

// Meant for rows that name a snapshotAttribute, as the attribute is the key the value is stored
// under.
void writeSnapshot(juce::XmlElement& element, const ControlDefinition& control, double position)
{
    control.law->writeSnapshot(element, control.snapshotAttribute, position);
}

double readSnapshot(const juce::XmlElement& element, const ControlDefinition& control)
{
    // The law is passed to its own reader because the knobs share one reader, which needs each
    // law's range and rest position. Without its attribute reverb therefore gives 0 and expression
    // 127, not their starting positions.
    return control.law->readSnapshot(element, control.snapshotAttribute, *control.law);
}

double shareOfRange(const ControlDefinition& control, double position)
{
    // Drawbar position 6 gives 0.75. There is no clamp, so a position outside the range gives a
    // share outside 0..1. The division is sound because every law's highest lies above its lowest.
    return (position - control.law->lowest) / (control.law->highest - control.law->lowest);
}

// The inverse of shareOfRange. It does not round: a share of 0.3 on a drawbar gives 2.4.
double positionAtShare(const ControlDefinition& control, double share)
{
    return control.law->lowest + share * (control.law->highest - control.law->lowest);
}

int wholePosition(const ControlDefinition& control, double position)
{
    // Drops the fraction, so a knob at 63.5 gives 63, and NaN gives the lowest position.
    return wholeIn(position, static_cast<int>(control.law->lowest), static_cast<int>(control.law->highest));
}

// Rows with a negative recordController are passed over, so a negative number from the caller
// cannot match one that is not recorded. Null means that no control records on that channel and
// controller.
const ControlDefinition* findRecorded(int channel, int controller)
{
    for (const auto& c : table())
        if (c.recordController >= 0 && c.recordChannel == channel && c.recordController == controller)
            return &c;
    return nullptr;
}

// The other control must already be up to date on the board, since either expression knob is
// computed from the partner's position found there.
float engineValue(const ControlDefinition& control, double position, const ControlBoard& board)
{
    return control.law->engineValue(position, board);
}

float expressionGain(float raw, float k)
{
    // Written as a negated comparison so that NaN gives silence too, as do zero and negative
    // input.
    if (!(raw > 0.0f))
        return 0.0f;
    // Full pedal is full gain whatever the curve, and input above 1 goes no further.
    if (raw >= 1.0f)
        return 1.0f;
    // The exponent is e to the minus k. At k = 0 it is 1 and the gain equals the input; at k = 1.5
    // it is about 0.22 and an input of 0.5 gives about 0.86; at k = -1.5 it is about 4.48 and the
    // same input gives about 0.045.
    return juce::jlimit(0.0f, 1.0f, std::pow(raw, std::exp(-k)));
}

float expressionCurveK(double curveKnob)
{
    // Maps 0..127 onto -1.5..1.5 with zero at 63.5. The starting position 64 gives about 0.012,
    // which is almost straight.
    return (static_cast<float>(curveKnob) - 63.5f) / 63.5f * 1.5f;
}

} // namespace ConsoleControls
