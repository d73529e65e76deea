// The console's widget board on a few widgets of its own: where it places
// them, what a move does to each kind of widget and to its change handler,
// and the rows it holds no widget for.
#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "WidgetBoard.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Reaction = ControlBoard::Reaction;

// The identifier must be one of the table's, since the pointer found is followed without a check.
const ControlDefinition& row(const char* id) { return *ConsoleControls::find(id); }

// A slider with the row's range and step, at its lowest.
struct RowSlider : juce::Slider {
    explicit RowSlider(const char* id)
    {
        // Only for rows that have a law. The interval makes the slider snap, so a reverb position
        // of 40.4 becomes 40.
        const auto& law = *row(id).law;
        setRange(law.lowest, law.highest, law.interval);
    }
};

// A board over four widgets, with its change handler writing each call to a list. The lambdas hold
// this object's address, so it must stay where it was made.
struct Widgets {
    Widgets()
    {
        pumpMessages();  // the starts' announcements, before anyone listens
        board.onChange = [this](const ConsoleControl& control, bool received) {
            changes.push_back({ control.id, received });
        };
    }

    struct Change {
        juce::String id;
        bool received;
        bool operator==(const Change& o) const { return id == o.id && received == o.received; }
        // GoogleTest finds this by argument lookup and prints the identifier in a failure instead
        // of raw bytes.
        friend void PrintTo(const Change& c, std::ostream* os) { *os << c.id << (c.received ? " (received)" : ""); }
    };

    // The widgets are declared before the board, which takes their addresses: they are built
    // before it and destroyed after it.
    RowSlider drawbar { "upperDrawbar0" }, knob { "reverb" };
    juce::ToggleButton button;
    LeslieSwitch3Way rotary;
    // Only the first drawbar of the first manual has a widget; null for the others leaves their
    // rows on the board without one.
    WidgetBoard board { [this](int manual, int index) -> juce::Component* {
                           return manual == 0 && index == 0 ? &drawbar : nullptr;
                       },
                        { { "reverb", &knob }, { "percOnOff", &button }, { "leslie", &rotary } } };
    std::vector<Change> changes;
};

TEST(WidgetBoard, PlacesEachWidgetAtItsRowsStartAndASliderAnnouncesItOnce)
{
    RowSlider drawbar { "upperDrawbar0" }, knob { "reverb" };
    juce::ToggleButton button;
    // The button and the rotary switch are set by hand before the board exists, so the positions
    // checked below cannot be the widgets' own defaults.
    button.setToggleState(true, juce::dontSendNotification);
    LeslieSwitch3Way rotary;
    rotary.position = LeslieSwitch3Way::Fast;
    WidgetBoard board { [&](int manual, int index) -> juce::Component* {
                           return manual == 0 && index == 0 ? &drawbar : nullptr;
                       },
                        { { "reverb", &knob }, { "percOnOff", &button }, { "leslie", &rotary } } };
    std::vector<juce::String> heard;
    // Attached after the board has already placed its widgets, yet it must still hear the sliders:
    // their announcement waits for the message loop.
    board.onChange = [&](const ConsoleControl& control, bool received) {
        heard.push_back(control.id);
        EXPECT_FALSE(received) << control.id;
    };
    // A slider set to the value it already has announces nothing, so a start at zero would leave
    // this test with nothing to hear.
    EXPECT_GT(row("upperDrawbar0").startPosition, 0.0) << "this test needs sliders that move to their start";
    EXPECT_GT(row("reverb").startPosition, 0.0);
    EXPECT_EQ(drawbar.getValue(), row("upperDrawbar0").startPosition);
    EXPECT_EQ(knob.getValue(), row("reverb").startPosition);
    EXPECT_EQ(button.getToggleState(), row("percOnOff").startPosition > 0.5);
    EXPECT_EQ(rotary.position, row("leslie").startPosition);
    EXPECT_TRUE(heard.empty()) << "announced later, to the handler attached by then";

    pumpMessages();
    EXPECT_EQ(heard, (std::vector<juce::String> { "upperDrawbar0", "reverb" })) << "the sliders, in the table's order";
    pumpMessages();
    EXPECT_EQ(heard.size(), 2u) << "once";
}

TEST(WidgetBoard, AMoveRunsTheWidgetsHandlerAsItsReactionSays)
{
    // In the last column, no value means the handler must not run, false that it runs as for the
    // player's own move, and true that it runs as for a received one. A switch is on above one
    // half, so 0.4 turns it off, and rotary positions are held to 0 and 2: 7 gives 2 and -1 gives
    // 0.
    const struct {
        const char* name;
        const char* id;
        double position;
        Reaction reaction;
        double shown;                         // where the widget then is
        std::optional<bool> handlerReceived;  // the handler's run, once the loop has turned
    } cases[] = {
        { "learned slider", "upperDrawbar0", 3, Reaction::asLearned, 3, false },
        { "received slider", "upperDrawbar0", 3, Reaction::asReceived, 3, true },
        { "received, snapped", "reverb", 40.4, Reaction::asReceived, 40, true },
        { "placed slider", "upperDrawbar0", 3, Reaction::none, 3, std::nullopt },
        { "received where it is", "upperDrawbar0", 8, Reaction::asReceived, 8, std::nullopt },
        { "switch", "percOnOff", 1, Reaction::asLearned, 1, std::nullopt },
        { "switch off", "percOnOff", 0.4, Reaction::asReceived, 0, std::nullopt },
        { "rotary switch", "leslie", 2, Reaction::asLearned, 2, std::nullopt },
        { "rotary switch past fast", "leslie", 7, Reaction::asLearned, 2, std::nullopt },
        { "rotary switch below stop", "leslie", -1, Reaction::asReceived, 0, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so every move begins at the rows' start positions and with an
        // empty list of changes.
        Widgets w;
        // Between stop and fast, so the rotary cases that end at 0 and at 2 both have to move the
        // switch.
        w.rotary.position = LeslieSwitch3Way::Slow;
        w.board.moveControl(c.id, c.position, c.reaction);
        // Read before the loop turns: the widget moves at once, and only the handler waits.
        EXPECT_EQ(w.board.controlPosition(c.id), c.shown);
        EXPECT_TRUE(w.changes.empty()) << "a slider's handler runs later, a switch's never";
        pumpMessages();
        std::vector<Widgets::Change> expected;
        if (c.handlerReceived)
            expected.push_back({ c.id, *c.handlerReceived });
        EXPECT_EQ(w.changes, expected);
    }
}

TEST(WidgetBoard, AReceivedMoveIsTheHandlersOwnOnceAnotherMoveFollowsIt)
{
    Widgets w;
    // Back where the received message left it, before the handler runs.
    w.board.moveControl("upperDrawbar0", 5, Reaction::asReceived);
    // Received 5, learned 6, learned 5: the slider ends where the message put it, so a check of
    // the value alone would call the change received. One call must come for the three moves, and
    // it must say false.
    w.board.moveControl("upperDrawbar0", 6, Reaction::asLearned);
    w.board.moveControl("upperDrawbar0", 5, Reaction::asLearned);
    pumpMessages();
    EXPECT_EQ(w.changes, (std::vector<Widgets::Change> { { "upperDrawbar0", false } }));

    // The player's own move of the widget, after a received one was handled.
    w.board.moveControl("upperDrawbar0", 2, Reaction::asReceived);
    // The received move is handled here, before the player's, which gives the entry marked true.
    pumpMessages();
    // The synchronous notification stands for a drag by the player. The mark of the received move
    // must be used up by now, or this change would carry it as well.
    w.drawbar.setValue(7, juce::sendNotificationSync);
    // JUCE posts the click, so the button changes only when the loop is pumped. Unlike a move
    // through the board, a click does run the switch's change handler.
    w.button.triggerClick();
    pumpMessages();
    EXPECT_EQ(w.changes, (std::vector<Widgets::Change> {
                             { "upperDrawbar0", false }, { "upperDrawbar0", true }, { "upperDrawbar0", false },
                             { "percOnOff", false } }));
}

TEST(WidgetBoard, ARowWithoutAWidgetAndAnUnknownIdentifierReadZeroAndMoveNothing)
{
    Widgets w;
    // Three ways to have no widget: a drawbar the lookup function gives null for, a row missing
    // from the widget list, and an identifier the table does not have.
    for (const char* id : { "lowerDrawbar3", "expression", "noSuchControl" }) {
        SCOPED_TRACE(id);
        w.board.moveControl(id, 5, Reaction::asLearned);
        EXPECT_EQ(w.board.controlPosition(id), 0.0);
    }
    pumpMessages();
    EXPECT_TRUE(w.changes.empty());
    ASSERT_NE(w.board.findControl("expression"), nullptr) << "every row of the table is on the board";
    EXPECT_EQ(w.board.findControl("noSuchControl"), nullptr);

    EXPECT_EQ(w.board.getElementId(&w.knob), "reverb");
    EXPECT_EQ(w.board.getElementId(&w.drawbar), "upperDrawbar0");
    EXPECT_EQ(w.board.getElementId(nullptr), "") << "not the first row without a widget";
    // A widget the board was never given must read as no control, just as null does.
    juce::Slider stranger;
    EXPECT_EQ(w.board.getElementId(&stranger), "");
}

} // namespace

// Found by its row, the table's own or a copy of it, and by its widget: the
// same control as by its identifier.
TEST(WidgetBoard, EveryRowIsFoundByRowByIdentifierAndByItsWidget)
{
    Widgets w;
    for (const auto& tableRow : ConsoleControls::table()) {
        SCOPED_TRACE(tableRow.id.toStdString());
        const auto* control = w.board.findControl(tableRow.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->id, tableRow.id);
        EXPECT_EQ(w.board.findControl(tableRow), control);
        // The copy has another address, so the board must match rows by their identifier and not
        // by where they are stored.
        const ControlDefinition copy = tableRow;
        EXPECT_EQ(w.board.findControl(copy), control);
        if (control->widget != nullptr) {
            EXPECT_EQ(w.board.controlOf(control->widget), control);
        }
    }
    EXPECT_EQ(w.board.controlOf(&w.knob), w.board.findControl("reverb"));
    EXPECT_EQ(w.board.controlOf(nullptr), nullptr);
    // Everything but the identifier is still the reverb row's, so a match on any other field would
    // show here.
    ControlDefinition stranger = row("reverb");
    stranger.id = "noSuchControl";
    EXPECT_EQ(w.board.findControl(stranger), nullptr);
}
