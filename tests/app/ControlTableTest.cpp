// Every row of the control table, at every position its widget can show:
// what a move records plays back to the same position, what a snapshot
// writes reads back, what the phone is shown and sends back lands there, and
// the widget the console binds to the row has the row's range.
#include "CorvantheUIComponent.h"
#include "LeslieSwitch3Way.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "TempFiles.h"

#include "controls/ConsoleControls.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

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

TEST(ControlTable, EachWidgetHasItsRowsRange)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console { nullptr, clock };
    pumpMessages();
    for (const auto& control : console.getControls()) {
        SCOPED_TRACE(control.id.toStdString());
        ASSERT_NE(control.widget, nullptr);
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
