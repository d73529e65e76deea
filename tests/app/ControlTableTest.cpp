// Every row of the control table, at every position its widget can show:
// what a move records plays back to the same position, what a snapshot
// writes reads back, what the phone is shown and sends back lands there, the
// move reaches the row's own facade call and no other, its log line says it,
// and the widget the console binds to the row has the row's range and
// stands at the row's start.
#include "CorvantheUIComponent.h"
#include "FakeControlBoard.h"
#include "LeslieSwitch3Way.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "TempFiles.h"

#include "controls/ConsoleControls.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <sstream>

namespace {

using Engine = CorvantheAudioEngine;

// Where a widget with the row's range shows a position.
double snapped(const ControlDefinition& row, double position)
{
    const auto& law = *row.law;
    const double steps = std::round((position - law.lowest) / law.interval);
    return juce::jlimit(law.lowest, law.highest, law.lowest + steps * law.interval);
}

std::vector<double> positionsOf(const ControlDefinition& row)
{
    std::vector<double> positions;
    for (double p = row.law->lowest; p <= row.law->highest; p += row.law->interval)
        positions.push_back(p);
    return positions;
}

// What the phone is shown of a position: a drawbar's step, a switch 0 or 1,
// the selector's or rotary switch's position, a knob as 0..1.
double shownToThePhone(const ControlDefinition& row, double position)
{
    return row.law->highest == 127.0 ? static_cast<float>(position / 127.0) : position;
}

TEST(ControlTable, EveryPositionComesBackThroughEveryRoad)
{
    for (const auto& row : ConsoleControls::table()) {
        SCOPED_TRACE(row.id.toStdString());
        ASSERT_NE(row.law, nullptr);
        for (const double position : positionsOf(row)) {
            SCOPED_TRACE(position);
            const int recorded = ConsoleControls::recordedValue(row, position);
            EXPECT_GE(recorded, 0);
            EXPECT_LE(recorded, 127);
            const float learned = ConsoleControls::learnedFromRecorded(row, recorded);
            EXPECT_EQ(snapped(row, ConsoleControls::positionFromLearned(row, learned)), position) << "played back";

            const auto remote = ConsoleControls::positionFromRemote(row, shownToThePhone(row, position));
            EXPECT_EQ(snapped(row, remote), position) << "from the phone";

            if (row.snapshotAttribute == nullptr)
                continue;
            juce::XmlElement element("Group");
            ConsoleControls::writeSnapshot(element, row, position);
            const auto stored = juce::XmlDocument::parse(element.toString());
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(ConsoleControls::readSnapshot(*stored, row), position) << "from the snapshot";
        }
    }
}

// A knob's share of its range is the float that preset files and the phone
// have always been given, to the bit, and a recalled share puts the knob back
// where it was; the rotary switch's whole position is its speed number.
TEST(ControlTable, SharesAndWholePositionsAreWhatFilesAndThePhoneKeep)
{
    for (const auto& row : ConsoleControls::table()) {
        if (row.law->highest != 127.0)
            continue;
        SCOPED_TRACE(row.id.toStdString());
        for (const double position : positionsOf(row)) {
            const auto share = static_cast<float>(ConsoleControls::shareOfRange(row, position));
            EXPECT_EQ(share, static_cast<float>(position / 127.0)) << position;
            EXPECT_EQ(snapped(row, ConsoleControls::positionAtShare(row, share)), position);
        }
    }
    const auto& rotary = *ConsoleControls::find("leslie");
    const std::pair<double, int> speeds[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 1.5, 1 }, { -1, 0 }, { 7, 2 }, { NAN, 0 } };
    for (const auto& [position, speed] : speeds)
        EXPECT_EQ(ConsoleControls::wholePosition(rotary, position), speed) << position;
}

// A snapshot without the control, or with a value that is no number, puts
// it at its rest position; one beyond the range at the nearest end.
TEST(ControlTable, SnapshotValuesOutsideTheRangeAreClamped)
{
    for (const auto& row : ConsoleControls::table()) {
        if (row.snapshotAttribute == nullptr || row.isSwitch())
            continue;
        SCOPED_TRACE(row.id.toStdString());
        juce::XmlElement element("Group");
        EXPECT_EQ(ConsoleControls::readSnapshot(element, row), row.law->restPosition) << "absent";
        element.setAttribute(row.snapshotAttribute, "99999999999999999999999");
        const double huge = ConsoleControls::readSnapshot(element, row);
        EXPECT_GE(huge, row.law->lowest);
        EXPECT_LE(huge, row.law->highest);
        element.setAttribute(row.snapshotAttribute, -1000);
        const double low = ConsoleControls::readSnapshot(element, row);
        EXPECT_GE(low, row.law->lowest);
        EXPECT_LE(low, row.law->highest);
    }
}

// What the facade keeps of a control's last send, as the control's engine
// value; both expression knobs send the one expression.
using FacadeValue = float (*)(const Engine&);
float expressionOf(const Engine& e) { return e.getExpression(); }
const std::map<juce::String, FacadeValue> facadeValues {
    { "percOnOff", [](const Engine& e) { return e.getPercussionEnabled() ? 1.0f : 0.0f; } },
    { "percVol", [](const Engine& e) { return e.getPercussionVolume() == Engine::PercVolume::Normal ? 1.0f : 0.0f; } },
    { "percDecay", [](const Engine& e) { return e.getPercussionDecay() == Engine::PercDecay::Fast ? 1.0f : 0.0f; } },
    { "percHarm", [](const Engine& e) { return e.getPercussionHarmonic() == Engine::PercHarm::Third ? 1.0f : 0.0f; } },
    { "vibUpper", [](const Engine& e) { return e.getVibratoUpper() ? 1.0f : 0.0f; } },
    { "vibLower", [](const Engine& e) { return e.getVibratoLower() ? 1.0f : 0.0f; } },
    { "vibratoType", [](const Engine& e) { return static_cast<float>(e.getVibratoType()); } },
    { "keyclick", [](const Engine& e) { return e.getKeyclickLevel(); } },
    { "reverb", [](const Engine& e) { return e.getReverb(); } },
    { "expression", expressionOf },
    { "expressionCurve", expressionOf },
    { "eqHigh", [](const Engine& e) { return e.getEQHigh(); } },
    { "eqMid", [](const Engine& e) { return e.getEQMid(); } },
    { "eqLow", [](const Engine& e) { return e.getEQLow(); } },
    { "leslie", [](const Engine& e) { return static_cast<float>(e.getRotarySpeed()); } },
};

float facadeValue(const Engine& e, const ControlDefinition& row)
{
    if (row.isDrawbar())
        return e.getDrawbar(static_cast<Engine::Manual>(row.manual), row.index);
    return facadeValues.at(row.id)(e);
}

// Two rows that share their facade value: the expression pair, or a row and itself.
bool shareFacadeValue(const ControlDefinition& a, const ControlDefinition& b)
{
    return &a == &b || (!a.isDrawbar() && !b.isDrawbar() && facadeValues.at(a.id) == facadeValues.at(b.id));
}

// A board on which the expression curve's moves change what it sends.
FakeControlBoard boardWithTheExpressionHalfOpen()
{
    FakeControlBoard board;
    board.positions["expression"] = 100;
    return board;
}

TEST(ControlTable, EachMoveReachesItsOwnFacadeCallAndNoOther)
{
    for (const auto& row : ConsoleControls::table())
        ASSERT_TRUE(row.isDrawbar() || facadeValues.count(row.id) == 1)
            << row.id << ": a row this test does not know; say what the facade keeps of it";
    Engine engine;  // no engine instance: the facade keeps what it is given
    const auto board = boardWithTheExpressionHalfOpen();
    for (const auto& row : ConsoleControls::table()) {
        SCOPED_TRACE(row.id.toStdString());
        std::set<float> reached;
        for (const double position : positionsOf(row)) {
            SCOPED_TRACE(position);
            std::vector<float> before;
            for (const auto& other : ConsoleControls::table())
                before.push_back(facadeValue(engine, other));
            ConsoleControls::sendToEngine(engine, row, position, board);
            const float value = facadeValue(engine, row);
            EXPECT_EQ(value, ConsoleControls::engineValue(row, position, board));
            reached.insert(value);
            for (size_t n = 0; n < before.size(); ++n) {
                const auto& other = ConsoleControls::table()[n];
                if (!shareFacadeValue(row, other)) {
                    EXPECT_EQ(facadeValue(engine, other), before[n]) << other.id << " moved too";
                }
            }
        }
        EXPECT_GT(reached.size(), 1u) << "the facade never saw the control move";
    }
}

struct LogCase {
    const char* id;
    double position;
    const char* line;
};

// Each row at both ends of its range, with the expression knob at 100 and
// the curve straight.
const LogCase logCases[] = {
    { "percOnOff", 0, "Percussion OFF" },
    { "percOnOff", 1, "Percussion ON" },
    { "percVol", 0, "Percussion Volume SOFT" },
    { "percVol", 1, "Percussion Volume NORMAL" },
    { "percDecay", 0, "Percussion Decay SLOW" },
    { "percDecay", 1, "Percussion Decay FAST" },
    { "percHarm", 0, "Percussion Harmonic 2ND" },
    { "percHarm", 1, "Percussion Harmonic 3RD" },
    { "vibUpper", 0, "Vibrato Upper OFF" },
    { "vibUpper", 1, "Vibrato Upper ON" },
    { "vibLower", 0, "Vibrato Lower OFF" },
    { "vibLower", 1, "Vibrato Lower ON" },
    { "vibratoType", 0, "Vibrato Type: V1" },
    { "vibratoType", 5, "Vibrato Type: C3" },
    { "keyclick", 0, "Keyclick Level: 0%" },
    { "keyclick", 127, "Keyclick Level: 100%" },
    { "reverb", 0, "Reverb: 0" },
    { "reverb", 127, "Reverb: 1" },
    { "expression", 0, "Expression: raw=0 gamma=0 (k=0)" },
    { "expression", 127, "Expression: raw=1 gamma=1 (k=0)" },
    { "expressionCurve", 0, "Expression Curve K: -1.5 (processed value: 0.342597)" },
    { "expressionCurve", 127, "Expression Curve K: 1.5 (processed value: 0.948065)" },
    { "eqHigh", 0, "EQ High: 0 (-15 dB)" },
    { "eqHigh", 127, "EQ High: 10 (15 dB)" },
    { "eqMid", 0, "EQ Mid: 0 (-10 dB)" },
    { "eqMid", 127, "EQ Mid: 10 (10 dB)" },
    { "eqLow", 0, "EQ Low: 0 (-15 dB)" },
    { "eqLow", 127, "EQ Low: 10 (15 dB)" },
    { "leslie", 0, "Leslie Rotary STOP" },
    { "leslie", 1, "Leslie Rotary SLOW (Chorale)" },
    { "leslie", 2, "Leslie Rotary FAST (Tremolo)" },
};

std::string logLine(const ControlDefinition& row, double position, const ControlBoard& board)
{
    std::ostringstream out;
    ConsoleControls::writeLogLine(out, row, position, board);
    return out.str();
}

TEST(ControlTable, EachMoveIsLoggedAsTheConsoleSaysIt)
{
    const auto board = boardWithTheExpressionHalfOpen();
    std::set<juce::String> logged;
    for (const auto& c : logCases) {
        SCOPED_TRACE(testing::Message() << c.id << " at " << c.position);
        const auto* row = ConsoleControls::find(c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(logLine(*row, c.position, board), c.line);
        logged.insert(c.id);
    }
    // A drawbar's line names its manual, its place and its value 0..1.
    const char* const manuals[] = { "Upper", "Lower", "Pedal" };
    const char* const values[] = { "0", "0.125", "0.25", "0.375", "0.5", "0.625", "0.75", "0.875", "1" };
    for (const auto& row : ConsoleControls::table()) {
        SCOPED_TRACE(row.id.toStdString());
        if (!row.isDrawbar()) {
            EXPECT_EQ(logged.count(row.id), 1u) << "a row this test does not log";
            continue;
        }
        for (const double position : positionsOf(row))
            EXPECT_EQ(logLine(row, position, board), std::string("Drawbar ") + manuals[row.manual] + "["
                                                          + std::to_string(row.index) + "] value="
                                                          + values[static_cast<int>(position)]);
    }
}

// Without a board, a move reads the other controls at their rest: the
// expression knob open, the curve straight.
TEST(ControlTable, TheRestingBoardHoldsEveryControlAtItsRest)
{
    const auto& resting = ConsoleControls::restingBoard();
    for (const auto& row : ConsoleControls::table())
        EXPECT_EQ(resting.controlPosition(row.id), row.law->restPosition) << row.id;
    EXPECT_EQ(resting.controlPosition("noSuchControl"), 0.0);
    EXPECT_EQ(ConsoleControls::expressionCurveK(resting.controlPosition("expressionCurve")), 0.0f);
    const auto& expression = *ConsoleControls::find("expression");
    EXPECT_EQ(ConsoleControls::engineValue(expression, 100, resting), 100.0f / 127.0f);
}

TEST(ControlTable, EachWidgetHasItsRowsRangeAndStart)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console { nullptr, clock };
    pumpMessages();
    for (const auto& control : console.getWidgets().getControls()) {
        SCOPED_TRACE(control.id.toStdString());
        ASSERT_NE(control.widget, nullptr);
        EXPECT_EQ(console.getWidgets().positionOf(control), control.startPosition) << "a start the widget can show";
        if (auto* slider = dynamic_cast<juce::Slider*>(control.widget)) {
            EXPECT_TRUE(control.isSlider());
            EXPECT_EQ(slider->getMinimum(), control.law->lowest);
            EXPECT_EQ(slider->getMaximum(), control.law->highest);
            EXPECT_EQ(slider->getInterval(), control.law->interval);
        } else if (auto* button = dynamic_cast<juce::Button*>(control.widget)) {
            EXPECT_TRUE(control.isSwitch());
            EXPECT_TRUE(button->getClickingTogglesState());
        } else {
            EXPECT_NE(dynamic_cast<LeslieSwitch3Way*>(control.widget), nullptr);
            EXPECT_EQ(control.law->highest, LeslieSwitch3Way::Fast);
        }
    }
}

} // namespace
