#include "ConsoleControls.h"

#include "ControlIds.h"
#include "common/CheckedNumbers.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <cmath>
#include <iterator>

namespace {

using A = ControlAction;
using Engine = CorvantheAudioEngine;
using Cc = CorvantheAudioEngine::Controller;
constexpr int numVibratoPositions = static_cast<int>(std::size(ConsoleControls::vibratoNames));

// Controller 92 values recorded for the six vibrato positions.
constexpr int vibratoRecordedValues[] = { 10, 32, 53, 74, 95, 117 };
// A rotary switch move records the value the facade sends for it.
constexpr const auto& rotaryRecordedValues = Engine::rotarySpeedValues;
// The rotary switch is stored in a snapshot as 1 stop, 0 slow, 2 fast.
constexpr int storedRotary[] = { 1, 0, 2 };

// A whole number in low..high; low for a value that is not a number.
int wholeIn(double value, int low, int high)
{
    return std::isnan(value) ? low : static_cast<int>(juce::jlimit<double>(low, high, value));
}

bool isSwitchedOn(double position) { return position > 0.5; }

// The rotary switch for a learned value: the lowest third slow, the middle
// stop, the top fast, so that what the switch records comes back as it was.
int rotaryPositionOf(float value)
{
    const float x = value * 127.0f;
    return x < 43.0f ? 1 : (x < 86.0f ? 0 : 2);
}

float knobFraction(double position) { return static_cast<float>(position) / 127.0f; }

float curvedExpression(double expression, double curve)
{
    return ConsoleControls::expressionGain(knobFraction(expression), ConsoleControls::expressionCurveK(curve));
}

const char* onOff(bool on) { return on ? "ON" : "OFF"; }

// A stored number: absent, unreadable as a number or not finite gives the
// rest position; anything else is clamped into the range.
double readStoredNumber(const juce::XmlElement& e, const char* name, const ControlLaw& law)
{
    if (!e.hasAttribute(name))
        return law.restPosition;
    const double value = e.getDoubleAttribute(name, law.restPosition);
    return std::isfinite(value) ? juce::jlimit(law.lowest, law.highest, value) : law.restPosition;
}

// A stored whole number: text that is no number reads as 0, as the XML
// reader reads it; digits beyond the 64-bit range give the fallback (never a
// value wrapped into range); the rest is clamped.
int readStoredWhole(const juce::XmlElement& e, const char* name, int fallback, int low, int high)
{
    return CheckedNumbers::readIntAttribute(e, name, fallback, low, high, CheckedNumbers::Huge::fallback);
}

void writeStoredNumber(juce::XmlElement& e, const char* name, double position) { e.setAttribute(name, position); }

float learnedFraction(int recorded) { return static_cast<float>(recorded) / 127.0f; }

// A knob for a learned value, and for the phone's 0..1 in the knob's whole steps.
double knobFromLearned(float value) { return value * 127.0; }
double knobFromRemote(double value)
{
    return std::isnan(value) ? 0 : static_cast<int>(127.0f * juce::jlimit(0.0f, 1.0f, static_cast<float>(value)));
}
int knobRecorded(double position) { return static_cast<int>(position); }
float knobEngine(double position, const ControlBoard&) { return knobFraction(position); }

const ControlLaw drawbarLaw {
    0.0, 8.0, 1.0, 8.0, false, true,
    [](float value) { return value * 8.0; },  // the slider snaps to a whole step
    [](double value) -> double { return wholeIn(value, 0, 8); },
    [](double position) { return static_cast<int>(static_cast<float>(position) / 8.0f * 127.0f); },
    [](int recorded) { return static_cast<float>(juce::roundToInt(recorded * 8 / 127.0)) / 8.0f; },
    [](double position, const ControlBoard&) { return static_cast<float>(position) / 8.0f; },
    writeStoredNumber,
    readStoredNumber,
};

const ControlLaw switchLaw {
    0.0, 1.0, 1.0, 0.0, true, false,
    [](float value) { return value > 0.5f ? 1.0 : 0.0; },
    [](double value) { return value != 0.0 ? 1.0 : 0.0; },
    [](double position) { return isSwitchedOn(position) ? 127 : 0; },
    learnedFraction,
    [](double position, const ControlBoard&) { return isSwitchedOn(position) ? 1.0f : 0.0f; },
    [](juce::XmlElement& e, const char* name, double position) { e.setAttribute(name, isSwitchedOn(position) ? 1 : 0); },
    [](const juce::XmlElement& e, const char* name, const ControlLaw&) { return e.getBoolAttribute(name) ? 1.0 : 0.0; },
};

const ControlLaw vibratoSelectorLaw {
    0.0, numVibratoPositions - 1.0, 1.0, 0.0, false, true,
    [](float value) -> double { return juce::jlimit(0, numVibratoPositions - 1, static_cast<int>(value * 5.0f)); },
    [](double value) -> double { return wholeIn(value, 0, numVibratoPositions - 1); },
    [](double position) { return vibratoRecordedValues[wholeIn(position, 0, numVibratoPositions - 1)]; },
    [](int recorded) {
        // A learned value v selects position (int)(v * 5), so the middle of
        // the position's fifth; the last position is v = 1.
        const int position = ConsoleControls::vibratoPositionFromRecorded(recorded);
        return juce::jmin(1.0f, (static_cast<float>(position) + 0.5f) / 5.0f);
    },
    [](double position, const ControlBoard&) { return static_cast<float>(wholeIn(position, 0, numVibratoPositions - 1)); },
    [](juce::XmlElement& e, const char* name, double position) { e.setAttribute(name, static_cast<int>(position)); },
    [](const juce::XmlElement& e, const char* name, const ControlLaw& law) -> double {
        return readStoredWhole(e, name, static_cast<int>(law.restPosition), 0, numVibratoPositions - 1);
    },
};

// The keyclick and reverb knobs: 0..1 to the engine.
const ControlLaw knobLaw {
    0.0, 127.0, 1.0, 0.0, false, true,
    knobFromLearned, knobFromRemote, knobRecorded, learnedFraction, knobEngine, writeStoredNumber, readStoredNumber,
};

// Either expression knob sends the curved expression, which needs the other.
const ControlLaw expressionLaw {
    0.0, 127.0, 1.0, 127.0, false, true,
    knobFromLearned, knobFromRemote, knobRecorded, learnedFraction,
    [](double position, const ControlBoard& board) {
        return curvedExpression(position, board.controlPosition("expressionCurve"));
    },
    writeStoredNumber, readStoredNumber,
};
// At rest in the middle: k = 0, the curve straight.
const ControlLaw expressionCurveLaw {
    0.0, 127.0, 1.0, 63.5, false, true,
    knobFromLearned, knobFromRemote, knobRecorded, learnedFraction,
    [](double position, const ControlBoard& board) { return curvedExpression(board.controlPosition("expression"), position); },
    writeStoredNumber, readStoredNumber,
};

// The equaliser's bands: 0..10 to the engine.
const ControlLaw equaliserLaw {
    0.0, 127.0, 1.0, 0.0, false, true,
    knobFromLearned, knobFromRemote, knobRecorded, learnedFraction,
    [](double position, const ControlBoard&) { return knobFraction(position) * 10.0f; },
    writeStoredNumber, readStoredNumber,
};

const ControlLaw rotaryLaw {
    0.0, 2.0, 1.0, 0.0, false, false,
    [](float value) -> double { return rotaryPositionOf(value); },
    [](double value) -> double { return value == 0.0 ? 0 : value == 1.0 ? 1 : 2; },
    [](double position) { return rotaryRecordedValues[wholeIn(position, 0, 2)]; },
    learnedFraction,
    [](double position, const ControlBoard&) { return static_cast<float>(wholeIn(position, 0, 2)); },
    [](juce::XmlElement& e, const char* name, double position) {
        e.setAttribute(name, storedRotary[juce::jlimit(0, 2, static_cast<int>(position))]);
    },
    [](const juce::XmlElement& e, const char* name, const ControlLaw&) -> double {
        const int stored = readStoredWhole(e, name, storedRotary[0], -1, 3);
        return stored == storedRotary[1] ? 1 : stored == storedRotary[2] ? 2 : 0;
    },
};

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
        const int manual = static_cast<int>(row.manual);
        for (int i = 0; i < getNumDrawbars(row.manual); ++i)
            rows.push_back({ ControlIds::drawbarId(row.manual, i), A::drawbar, &drawbarLaw, manual, i,
                             row.label + ControlIds::drawbarFootage(i), row.category, manual + 1, Cc::firstDrawbar + i,
                             manual + 1, Cc::firstDrawbar + i, row.snapshotGroup, "value" });
    }
    const auto named = [&rows](const char* id, A action, const ControlLaw& law, const char* name, const char* category,
                               int defaultController, int recordChannel, int recordController, const char* group,
                               const char* attribute) {
        rows.push_back({ id, action, &law, 0, 0, name, category, 1, defaultController, recordChannel, recordController,
                         group, attribute });
    };
    // Identifier, action, law, window name and group, default controller (channel 1), recorded channel and
    // controller, .cvn element and attribute.
    named("percOnOff", A::percussionOn, switchLaw, "Percussion On/Off", "Percussion",
          Cc::percussion, 1, Cc::percussion, "Percussion", "onOff");
    named("percVol", A::percussionVolume, switchLaw, "Percussion Volume", "Percussion",
          Cc::percussionVolume, 1, Cc::percussionVolume, "Percussion", "volume");
    named("percDecay", A::percussionDecay, switchLaw, "Percussion Decay", "Percussion",
          Cc::percussionDecay, 1, Cc::percussionDecay, "Percussion", "decay");
    named("percHarm", A::percussionHarmonic, switchLaw, "Percussion Harmonic", "Percussion",
          Cc::percussionHarmonic, 1, Cc::percussionHarmonic, "Percussion", "harmonic");
    named("vibUpper", A::vibratoUpper, switchLaw, "Vibrato Upper", "Vibrato",
          Cc::vibratoUpper, 1, Cc::vibratoUpper, "Vibrato", "upper");
    named("vibLower", A::vibratoLower, switchLaw, "Vibrato Lower", "Vibrato",
          Cc::vibratoLower, 1, Cc::vibratoLower, "Vibrato", "lower");
    named("vibratoType", A::vibratoType, vibratoSelectorLaw, "Vibrato Type", "Vibrato",
          Cc::vibratoType, 2, Cc::vibratoType, "Vibrato", "type");
    named("keyclick", A::keyclick, knobLaw, "Keyclick", "Effects", 20, 2, 80, "Knobs", "keyclick");
    named("reverb", A::reverb, knobLaw, "Reverb", "Effects", Cc::reverb, 2, Cc::reverb, "Knobs", "reverb");
    named("expression", A::expression, expressionLaw, "Expression", "Effects",
          Cc::expression, 2, Cc::expression, "Knobs", "expression");
    named("expressionCurve", A::expressionCurve, expressionCurveLaw, "Expression Curve", "",
          -1, 1, -1, nullptr, nullptr);
    named("eqHigh", A::eqHigh, equaliserLaw, "EQ High", "", -1, 1, -1, nullptr, nullptr);
    named("eqMid", A::eqMid, equaliserLaw, "EQ Mid", "", -1, 1, -1, nullptr, nullptr);
    named("eqLow", A::eqLow, equaliserLaw, "EQ Low", "", -1, 1, -1, nullptr, nullptr);
    named("leslie", A::rotarySpeed, rotaryLaw, "Leslie Rotary", "Effects",
          Cc::rotarySpeed, 1, Cc::rotarySpeed, "Leslie", "position");
    return rows;
}

} // namespace

namespace ConsoleControls {

const std::vector<ControlDefinition>& table()
{
    static const auto rows = makeTable();
    return rows;
}

const ControlDefinition* find(const juce::String& id)
{
    for (const auto& c : table())
        if (c.id == id)
            return &c;
    return nullptr;
}

const ControlBoard& restingBoard()
{
    // Nothing moves it: a move made with no board leaves nothing behind.
    class RestingBoard : public ControlBoard {
    public:
        void moveControl(const juce::String&, double, Reaction) override {}
        double controlPosition(const juce::String& id) const override
        {
            const auto* control = find(id);
            return control != nullptr ? control->law->restPosition : 0.0;
        }
    };
    static const RestingBoard board;
    return board;
}

const ControlDefinition* findLearned(const juce::String& id)
{
    if (const auto drawbar = ControlIds::parseDrawbar(id))
        return drawbar->index < getNumDrawbars(drawbar->manual) ? find(ControlIds::drawbarId(drawbar->manual, drawbar->index))
                                                                : nullptr;
    return find(id);
}

double positionFromLearned(const ControlDefinition& control, float value)
{
    return control.law->positionFromLearned(value);
}

double positionFromRemote(const ControlDefinition& control, double value)
{
    return control.law->positionFromRemote(value);
}

int recordedValue(const ControlDefinition& control, double position) { return control.law->recordedValue(position); }

float learnedFromRecorded(const ControlDefinition& control, int recorded)
{
    return control.law->learnedFromRecorded(recorded);
}

void writeSnapshot(juce::XmlElement& element, const ControlDefinition& control, double position)
{
    control.law->writeSnapshot(element, control.snapshotAttribute, position);
}

double readSnapshot(const juce::XmlElement& element, const ControlDefinition& control)
{
    return control.law->readSnapshot(element, control.snapshotAttribute, *control.law);
}

const ControlDefinition* findRecorded(int channel, int controller)
{
    for (const auto& c : table())
        if (c.recordController >= 0 && c.recordChannel == channel && c.recordController == controller)
            return &c;
    return nullptr;
}

float engineValue(const ControlDefinition& control, double position, const ControlBoard& board)
{
    return control.law->engineValue(position, board);
}

void writeLogLine(std::ostream& out, const ControlDefinition& control, double position, const ControlBoard& board)
{
    const float value = engineValue(control, position, board);
    const bool on = isSwitchedOn(position);
    switch (control.action) {
    case A::drawbar: {
        const char* const manuals[] = { "Upper", "Lower", "Pedal" };
        out << "Drawbar " << manuals[control.manual] << "[" << control.index << "] value=" << value;
        break;
    }
    case A::vibratoUpper: out << "Vibrato Upper " << onOff(on); break;
    case A::vibratoLower: out << "Vibrato Lower " << onOff(on); break;
    case A::percussionOn: out << "Percussion " << onOff(on); break;
    case A::percussionVolume: out << "Percussion Volume " << (on ? "NORMAL" : "SOFT"); break;
    case A::percussionDecay: out << "Percussion Decay " << (on ? "FAST" : "SLOW"); break;
    case A::percussionHarmonic: out << "Percussion Harmonic " << (on ? "3RD" : "2ND"); break;
    case A::vibratoType: out << "Vibrato Type: " << vibratoNames[static_cast<int>(value)]; break;
    case A::keyclick: out << "Keyclick Level: " << static_cast<int>(value * 100.0f) << "%"; break;
    case A::reverb: out << "Reverb: " << value; break;
    case A::expression:
        out << "Expression: raw=" << knobFraction(position) << " gamma=" << value
            << " (k=" << expressionCurveK(board.controlPosition("expressionCurve")) << ")";
        break;
    case A::expressionCurve:
        out << "Expression Curve K: " << expressionCurveK(position) << " (processed value: " << value << ")";
        break;
    case A::eqHigh: out << "EQ High: " << value << " (" << (value - 5.0f) * 3.0f << " dB)"; break;
    case A::eqMid: out << "EQ Mid: " << value << " (" << (value - 5.0f) * 2.0f << " dB)"; break;
    case A::eqLow: out << "EQ Low: " << value << " (" << (value - 5.0f) * 3.0f << " dB)"; break;
    case A::rotarySpeed: {
        const char* const names[] = { "STOP", "SLOW (Chorale)", "FAST (Tremolo)" };
        out << "Leslie Rotary " << names[static_cast<int>(value)];
        break;
    }
    }
}

float expressionGain(float raw, float k)
{
    if (!(raw > 0.0f))
        return 0.0f;
    if (raw >= 1.0f)
        return 1.0f;
    return juce::jlimit(0.0f, 1.0f, std::pow(raw, std::exp(-k)));
}

float expressionCurveK(double curveKnob)
{
    return (static_cast<float>(curveKnob) - 63.5f) / 63.5f * 1.5f;
}

} // namespace ConsoleControls
