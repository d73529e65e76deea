/*
 * Ties each row of the control table to a widget and brings the widgets' different change
 * callbacks together in one onChange. The constructor builds the list in table order, fills the
 * lookups by id and by widget, attaches the handlers and sets the start positions. Later moves go
 * through moveControl, which marks a position that came from a received message so that
 * handleChange can tell it from the player's own.
 */
#include "WidgetBoard.h"

#include "LeslieSwitch3Way.h"

#include <functional>

WidgetBoard::WidgetBoard(const DrawbarAt& drawbarAt, const NamedWidgets& named)
{
    for (const auto& row : ConsoleControls::table()) {
        // The size before the push is the index the new control will get. With a repeated id,
        // emplace keeps the first.
        byId.emplace(row.id, controls.size());
        juce::Component* widget = row.isDrawbar() && drawbarAt ? drawbarAt(row.manual, row.index) : nullptr;
        controls.push_back({ row, widget, {} });
    }
    // A named widget replaces the drawbar found above, and an unknown id is ignored. This must
    // come before byWidget is filled, or that lookup would hold replaced widgets.
    for (const auto& [id, namedWidget] : named)
        if (const auto found = byId.find(id); found != byId.end())
            controls[found->second].widget = namedWidget;
    for (size_t n = 0; n < controls.size(); ++n)
        if (controls[n].widget != nullptr)
            byWidget.emplace(controls[n].widget, n);

    // Indexes, not pointers: the list does not change after this.
    for (size_t n = 0; n < controls.size(); ++n) {
        auto* widget = controls[n].widget;
        // The handler holds this, so no widget may fire it once the board is gone.
        const auto handle = [this, n] { handleChange(controls[n]); };
        if (auto* slider = dynamic_cast<juce::Slider*>(widget))
            slider->onValueChange = handle;
        else if (auto* button = dynamic_cast<juce::Button*>(widget))
            button->onClick = handle;
        else if (auto* rotary = dynamic_cast<LeslieSwitch3Way*>(widget))
            rotary->onPositionChanged = [handle](LeslieSwitch3Way::Position) { handle(); };
    }
    // A slider announces its start once the message loop turns, to whatever
    // handler is attached by then.
    for (const auto& control : controls)
        setPosition(control, control.startPosition);
}

void WidgetBoard::handleChange(const ConsoleControl& control) const
{
    // An empty mark equals no position, so an unmarked change counts as the player's own.
    const bool received = control.receivedPosition == positionOf(control);
    // Cleared before onChange runs, so a mark serves one change and a move made inside onChange
    // can set a new one.
    control.receivedPosition.reset();
    if (onChange)
        onChange(control, received);
}

const ConsoleControl* WidgetBoard::findControl(const juce::String& id) const
{
    const auto found = byId.find(id);
    return found != byId.end() ? &controls[found->second] : nullptr;
}

const ConsoleControl* WidgetBoard::findControl(const ControlDefinition& row) const
{
    // The board holds the table's rows in the table's order.
    const auto& table = ConsoleControls::table();
    const auto* first = table.data();
    // std::less orders pointers even into different arrays, where a plain comparison has no
    // defined order. A row copied from the table falls outside the range and is looked up by id.
    if (std::less_equal<const ControlDefinition*>()(first, &row) && std::less<const ControlDefinition*>()(&row, first + table.size()))
        return &controls[static_cast<size_t>(&row - first)];
    return findControl(row.id);
}

const ConsoleControl* WidgetBoard::controlOf(const juce::Component* component) const
{
    const auto found = byWidget.find(component);
    return found != byWidget.end() ? &controls[found->second] : nullptr;
}

juce::String WidgetBoard::getElementId(const juce::Component* component) const
{
    const auto* control = controlOf(component);
    return control != nullptr ? control->id : juce::String();
}

void WidgetBoard::moveControl(const juce::String& id, double position, Reaction reaction)
{
    const auto* control = findControl(id);
    if (control == nullptr)
        return;
    const double before = positionOf(*control);
    // A slider must notify asynchronously: its handler then runs after the mark below is set.
    setPosition(*control, position,
                reaction == Reaction::none ? juce::dontSendNotification : juce::sendNotificationAsync);
    // Where a received message left it, for its handler to know; any other
    // move before the handler runs makes the move the handler's own again.
    const double after = positionOf(*control);
    // Read back because a slider may limit or round what it was given. An unchanged position gets
    // no mark, since no handler would come to use it up and it could mislabel a later change.
    if (reaction == Reaction::asReceived && after != before)
        control->receivedPosition = after;
    else if (reaction != Reaction::none)
        control->receivedPosition.reset();
}

double WidgetBoard::controlPosition(const juce::String& id) const
{
    const auto* control = findControl(id);
    return control != nullptr ? positionOf(*control) : 0.0;
}

// Buttons turn on above 0.5. The rotary switch drops the fraction and then limits, so 1.9 gives 1
// and 5 gives 2. A control without a widget is left alone.
void WidgetBoard::setPosition(const ConsoleControl& control, double position,
                              juce::NotificationType sliderNotification) const
{
    if (auto* slider = dynamic_cast<juce::Slider*>(control.widget))
        slider->setValue(position, sliderNotification);
    else if (auto* button = dynamic_cast<juce::Button*>(control.widget))
        button->setToggleState(position > 0.5, juce::dontSendNotification);
    else if (auto* rotary = dynamic_cast<LeslieSwitch3Way*>(control.widget)) {
        // Without the switch's change reaction, as a button's.
        rotary->position = static_cast<LeslieSwitch3Way::Position>(juce::jlimit(0, 2, static_cast<int>(position)));
        rotary->repaint();
    }
}

double WidgetBoard::positionOf(const ConsoleControl& control) const
{
    if (auto* slider = dynamic_cast<const juce::Slider*>(control.widget))
        return slider->getValue();
    if (auto* button = dynamic_cast<const juce::Button*>(control.widget))
        return button->getToggleState() ? 1.0 : 0.0;
    if (auto* rotary = dynamic_cast<const LeslieSwitch3Way*>(control.widget))
        return rotary->position;
    // A control without a widget reads the same as one standing at zero.
    return 0.0;
}
