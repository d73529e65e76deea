// The console's controls as widgets: each row of the control table bound to
// the widget that shows it (a Slider, a Button or the rotary switch), moved
// and read by identifier or by row, found without a search through the
// table. The console owns one; a test builds its own on widgets it makes,
// with no engine or manager. Message thread only.
#pragma once

#include "controls/ConsoleControls.h"
#include "controls/ControlBoard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// A row of the control table with the widget that shows it.
struct ConsoleControl : ControlDefinition {
    juce::Component* widget = nullptr;
    // A slider's position as a message from a MIDI input left it, until its
    // change handler runs; message thread.
    mutable std::optional<double> receivedPosition;
};

class WidgetBoard : public ControlBoard {
public:
    using DrawbarAt = std::function<juce::Component*(int manual, int index)>;
    using NamedWidgets = std::vector<std::pair<juce::String, juce::Component*>>;

    // Every row of the table, each on its widget: a drawbar's by its manual
    // (0 upper, 1 lower, 2 pedal) and index, any other by its identifier. A
    // row left without one reads 0 and moves nothing. Each widget is placed
    // at its row's start. The widgets' change handlers call back into the
    // board: it goes before they do.
    WidgetBoard(const DrawbarAt& drawbarAt, const NamedWidgets& named);

    void moveControl(const juce::String& id, double position, Reaction reaction) override;
    double controlPosition(const juce::String& id) const override;

    // Places the control: a slider with the notification given, a switch or
    // the rotary switch without their change reactions (the rotary switch
    // repainted).
    void setPosition(const ConsoleControl& control, double position,
                     juce::NotificationType sliderNotification = juce::sendNotificationAsync) const;
    double positionOf(const ConsoleControl& control) const;

    // Null for an identifier of no row.
    const ConsoleControl* findControl(const juce::String& id) const;
    // The row's control; a row of another table is found by its identifier.
    const ConsoleControl* findControl(const ControlDefinition& row) const;
    // The control a widget shows; null for anything that is not a control.
    const ConsoleControl* controlOf(const juce::Component* component) const;
    // The control's identifier, or empty for anything that is not a control.
    juce::String getElementId(const juce::Component* component) const;
    const std::vector<ConsoleControl>& getControls() const { return controls; }

    // A widget's own change, once it has moved: `received` when a message
    // from a MIDI input made the move (the recorder kept that message).
    std::function<void(const ConsoleControl& control, bool received)> onChange;

private:
    void handleChange(const ConsoleControl& control) const;

    std::vector<ConsoleControl> controls;  // in the table's order
    std::unordered_map<juce::String, size_t> byId;
    std::unordered_map<const juce::Component*, size_t> byWidget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(WidgetBoard)
};
