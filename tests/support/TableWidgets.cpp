/*
 * Builds the widgets of the control table and binds them to a board under their rows' identifiers.
 * A change goes from the board's onChange to road.take(), and the road's log lines collect in
 * `logLines`. The accessors find a widget on the board by its identifier and cast it to the kind
 * asked for.
 */
#include "TableWidgets.h"

#include "PopupClicksIgnored.h"

#include "controls/ControlIds.h"

#include <stdexcept>

namespace {

std::vector<std::unique_ptr<juce::Component>> makeTableWidgets()
{
    std::vector<std::unique_ptr<juce::Component>> widgets;
    for (const auto& row : ConsoleControls::table())
        widgets.push_back(makeRowWidget(row));
    return widgets;
}

WidgetBoard::NamedWidgets byIdentifier(const std::vector<std::unique_ptr<juce::Component>>& widgets)
{
    WidgetBoard::NamedWidgets named;
    // Widget n gets the id of row n, so makeTableWidgets() must keep the table's order and leave
    // no row out.
    for (size_t n = 0; n < widgets.size(); ++n)
        named.push_back({ ConsoleControls::table()[n].id, widgets[n].get() });
    return named;
}

template <class Widget>
Widget& widgetOf(const WidgetBoard& board, const juce::String& id)
{
    const auto* control = board.findControl(id);
    // A missing row and a widget of another kind both end as null, so one throw serves both.
    auto* widget = control != nullptr ? dynamic_cast<Widget*>(control->widget) : nullptr;
    if (widget == nullptr)
        throw std::logic_error((id + " has no widget of that kind").toStdString());
    return *widget;
}

} // namespace

std::unique_ptr<juce::Component> makeRowWidget(const ControlDefinition& row)
{
    const auto& law = *row.law;
    if (law.isSlider) {
        auto slider = std::make_unique<PopupClicksIgnored<juce::Slider>>();
        // The range goes first, because a JUCE slider limits its value to the range it has.
        slider->setRange(law.lowest, law.highest, law.interval);
        slider->setValue(row.startPosition, juce::dontSendNotification);
        return slider;
    }
    if (law.isSwitch) {
        auto button = std::make_unique<juce::ToggleButton>();
        button->setClickingTogglesState(true);
        button->setToggleState(row.startPosition > 0.5, juce::dontSendNotification);
        return button;
    }
    auto rotary = std::make_unique<LeslieSwitch3Way>();
    // A row that is neither slider nor switch lands here; its start, cut to an integer, is the
    // enumerator's value, so 2.0 gives the position numbered 2.
    rotary->position = static_cast<LeslieSwitch3Way::Position>(static_cast<int>(row.startPosition));
    return rotary;
}

// Members are built in the order the class declares them: the widgets before the board that binds
// them, and `logLines` before the road that writes to it.
TableWidgets::TableWidgets(CorvantheAudioEngine* engine, MidiRecorder* recorder)
    : widgets(makeTableWidgets()),
      board({}, byIdentifier(widgets)),
      road(engine, board, [this](const std::string& line) { logLines.push_back(line); }, recorder)
{
    // Set in the body, when the road that the handler calls exists.
    board.onChange = [this](const ConsoleControl& control, bool received) { road.take(control, received); };
}

juce::Slider& TableWidgets::slider(const juce::String& id) const { return widgetOf<juce::Slider>(board, id); }

juce::Slider& TableWidgets::drawbar(ManualType manual, int index) const
{
    return slider(ControlIds::drawbarId(manual, index));
}

juce::Button& TableWidgets::button(const juce::String& id) const { return widgetOf<juce::Button>(board, id); }

// Throws as well if the row "leslie" is a slider or a switch by its law.
LeslieSwitch3Way& TableWidgets::rotary() const { return widgetOf<LeslieSwitch3Way>(board, "leslie"); }
