// A widget for every row of the console's control table, for a test that
// needs the controls but not the whole console: each made from its row's law
// (a slider with the row's range and step that a right click leaves alone,
// a button that toggles, or the rotary switch) and standing at the row's
// start, all on a widget board of their own whose changes take the console's
// control road. Message thread only.
#pragma once

#include "ControlRoad.h"
#include "LeslieSwitch3Way.h"
#include "WidgetBoard.h"
#include "controls/ManualType.h"

#include <memory>
#include <string>
#include <vector>

// The row's widget, placed at the row's start without a notification.
std::unique_ptr<juce::Component> makeRowWidget(const ControlDefinition& row);

class TableWidgets {
public:
    // The road sends to the engine while it runs and records into the
    // recorder, when they are given; its log lines are kept in `logLines`.
    explicit TableWidgets(CorvantheAudioEngine* engine = nullptr, MidiRecorder* recorder = nullptr);

    // The row's widget, as its kind makes it; asking for another kind, or
    // for no row, throws (the test fails there).
    juce::Slider& slider(const juce::String& id) const;
    juce::Slider& drawbar(ManualType manual, int index) const;
    juce::Button& button(const juce::String& id) const;
    LeslieSwitch3Way& rotary() const;

    std::vector<std::unique_ptr<juce::Component>> widgets;  // in the table's order
    // After the widgets, which it binds, and before them on the way out.
    WidgetBoard board;
    std::vector<std::string> logLines;
    // The board's onChange takes it; a test that watches the changes calls
    // take() from its own handler.
    ControlRoad road;
};
