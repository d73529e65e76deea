/*
 * Tests the user interface of MIDI learning without real devices, real time or real dialogs. The
 * overlay is tested alone first, then together with desktop windows. The LearnUi fixture joins a
 * learn manager, an overlay and the controller, and its tests act through menu results, dialog
 * answers or button clicks, then check the manager, the widgets and the file on disk. Clicks and
 * the end of learning travel through the message queue, so pumpMessages has to run before their
 * effects can be checked. The blink of the overlay follows a scheduler that the test advances
 * itself.
 */
#include "midi/MidiLearnController.h"

#include "TestMidiDevices.h"

#include "JucePrinters.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "TempFiles.h"

#include "common/Windows.h"

#include <gtest/gtest.h>

namespace {

using Type = MidiMessageType;

// The channel counts from 0 here, while the dialogs and the controls window show it from 1, so
// mapping("reverb", 1, ...) appears as channel 2.
MidiMapping mapping(const char* id, int channel, Type type, int number, bool inverted = false)
{
    return { id, channel, static_cast<int>(type), number, inverted };
}

// Paints the component into an image, so it needs no window on the screen. The pixel at (1, 1)
// lies in the frame along the edge, whose colour shows the blink.
juce::Colour frameColour(juce::Component& c)
{
    return c.createComponentSnapshot(c.getLocalBounds()).getPixelAt(1, 1);
}

TEST(LearningOverlay, ShowsBlinksAndCancels)
{
    ManualScheduler scheduler;
    juce::Component console;
    console.setSize(1200, 690);
    MidiLearnComponent overlay(scheduler);
    // Added without being made visible: the overlay shows itself when learning starts.
    console.addChildComponent(overlay);
    overlay.setBounds(console.getLocalBounds());
    int cancels = 0;
    overlay.onCancel = [&] { ++cancels; };

    EXPECT_TRUE(overlay.isAlwaysOnTop());
    EXPECT_FALSE(overlay.isVisible());
    // A false result from keyPressed tells JUCE that the key was not used, so it goes on to other
    // components.
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey))) << "idle: Escape is passed on";

    overlay.startLearning("Upper 16'");
    EXPECT_TRUE(overlay.isVisible());
    // While learning, the overlay takes the mouse for itself and its button, which keeps clicks
    // from the console below. Both flags must be off again afterwards, or the console would stay
    // blocked.
    bool interceptsSelf = false, interceptsChildren = false;
    overlay.getInterceptsMouseClicks(interceptsSelf, interceptsChildren);
    EXPECT_TRUE(interceptsSelf && interceptsChildren);
    auto* button = dynamic_cast<juce::TextButton*>(overlay.getChildComponent(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getButtonText(), juce::String("Cancel (Esc)"));
    EXPECT_TRUE(button->isVisible());
    // Centred across the console: (1200 - 150) / 2 = 525. The top is 60 pixels below the middle:
    // 690 / 2 + 60 = 405.
    EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(525, 405, 150, 35));
    EXPECT_EQ(button->findColour(juce::TextButton::buttonColourId), juce::Colour(0xff8b0000));

    // The frame turns orange and red every 500 ms of the injected clock.
    const auto red = frameColour(overlay);
    EXPECT_EQ(red, juce::Colours::red);
    // One millisecond short of the period nothing has changed, and the next millisecond reaches
    // 500 and flips the colour.
    scheduler.advance(499);
    EXPECT_EQ(frameColour(overlay), red);
    scheduler.advance(1);
    EXPECT_EQ(frameColour(overlay), juce::Colours::orange);
    scheduler.advance(500);
    EXPECT_EQ(frameColour(overlay), red);

    // Another key is passed on and does not end learning, as the Escape after it still finds
    // something to cancel.
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(overlay.isVisible());
    EXPECT_FALSE(overlay.isLearning());
    overlay.getInterceptsMouseClicks(interceptsSelf, interceptsChildren);
    EXPECT_FALSE(interceptsSelf || interceptsChildren);
    // A second Escape finds the overlay idle, so it is passed on and the count stays at 1.
    EXPECT_FALSE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(cancels, 1);

    // Stopped: the blink scheduled before does nothing to a later learning.
    overlay.startLearning("Reverb");
    // The two advances add up to 500 ms since the first start but only 250 ms since the second. A
    // blink left over from the first learning would fire now and turn the frame early.
    scheduler.advance(250);
    overlay.stopLearning();
    overlay.startLearning("Reverb");
    scheduler.advance(250);
    EXPECT_FALSE(overlay.isBlinkOn());
    // triggerClick posts the click rather than running it, hence the pump. The count goes from 1
    // to 2 here, which also shows that the stopLearning call above did not count as a cancel.
    button->triggerClick();
    pumpMessages();
    EXPECT_EQ(cancels, 2);
    EXPECT_FALSE(overlay.isVisible());
}

// On the desktop: the console in its window, and the controls window in
// front of it holding the keyboard focus, as after a click on its Learn.
TEST(LearningOverlay, EscapeCancelsFromEveryWindowAndNoWindowCoversIt)
{
    ManualScheduler scheduler;
    // The windows step aside through a model of the test's own.
    Windows::Model model(scheduler);
    // Both windows are declared before their contents and so are destroyed after them. The
    // contents are not owned by the windows and must be taken out before the test ends.
    juce::DocumentWindow main("Console", juce::Colours::black, 0), controls("Controls", juce::Colours::grey, 0);
    juce::Component console;
    console.setSize(1200, 690);
    juce::TextButton drawbar("Upper 16'");  // the control whose learn menu was used
    drawbar.setBounds(10, 10, 40, 200);
    console.addAndMakeVisible(drawbar);
    MidiLearnComponent overlay(scheduler);
    console.addChildComponent(overlay);
    overlay.setBounds(console.getLocalBounds());
    // The true makes the window take the size of its content, so the console keeps its 1200 x 690.
    main.setContentNonOwned(&console, true);
    Windows::setMainWindow(&main);
    Windows::open(main);
    juce::TextButton learnButton("Learn");
    learnButton.setSize(70, 25);
    controls.setContentNonOwned(&learnButton, true);
    Windows::open(controls);
    int cancels = 0;
    overlay.onCancel = [&] { ++cancels; };
    // Hands the key to the native window's peer, so it takes JUCE's usual way through the keyboard
    // focus instead of calling the overlay directly. The result tells whether something used it.
    // The window must be on the desktop, as the peer is not checked for null.
    const auto escape = [](juce::Component& window) {
        return window.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
    };

    // The first pass sends Escape to the main window and the second to the controls window, which
    // is hidden by then. The overlay must hear it both times.
    for (auto* keyboardIn : { &main, &controls }) {
        SCOPED_TRACE(keyboardIn->getName());
        // Puts the controls window back in front before the focus is set, so both passes start
        // alike.
        Windows::open(controls);
        learnButton.grabKeyboardFocus();
        overlay.startLearning("Upper 16'");
        EXPECT_FALSE(controls.isVisible()) << "nothing covers the overlay while it learns";
        EXPECT_TRUE(main.isVisible() && overlay.isShowing());
        // Where the closing menu gave the focus back: not to the overlay.
        if (keyboardIn == &main)
            drawbar.grabKeyboardFocus();
        EXPECT_TRUE(escape(*keyboardIn)) << "Escape is used";
        // The count runs on over both passes: 1 after the main window, 2 after the controls
        // window.
        EXPECT_EQ(cancels, keyboardIn == &main ? 1 : 2);
        EXPECT_FALSE(overlay.isLearning());
        EXPECT_TRUE(controls.isVisible()) << "the window comes back once learning ends";
        // On the first pass the drawbar took the focus during learning. It still returns to the
        // button that had it when learning started.
        EXPECT_TRUE(learnButton.hasKeyboardFocus(false)) << "with the keys where they were as learning started";
    }
    // Idle, Escape is the windows' own again.
    escape(main);
    escape(controls);
    EXPECT_EQ(cancels, 2);
    // The static main window pointer must not outlive the window, which is destroyed at the end of
    // this test.
    Windows::setMainWindow(nullptr);
    // Takes out the contents while they still exist, since they are destroyed before the windows.
    main.clearContentComponent();
    controls.clearContentComponent();
}

TEST(LearnNames, EveryIdentifierHasItsName)
{
    // A drawbar number past the end of its table leaves the bare prefix with its trailing space,
    // as for pedalDrawbar5 and upperDrawbar12. An id of no known kind, or an empty one, becomes
    // Unknown.
    const std::pair<const char*, const char*> names[] = {
        { "upperDrawbar0", "Upper 16'" },       { "upperDrawbar2", "Upper 8'" },
        { "lowerDrawbar8", "Lower Drawbar 1'" }, { "pedalDrawbar1", "Pedal Drawbar 5 1/3'" },
        { "pedalDrawbar5", "Pedal Drawbar " },  { "upperDrawbar12", "Upper " },
        { "percOnOff", "Percussion On/Off" },   { "percHarm", "Percussion Harmonic" },
        { "vibratoType", "Vibrato Type" },      { "expressionCurve", "Expression Curve" },
        { "eqMid", "EQ Mid" },                  { "leslie", "Leslie Rotary" },
        { "somethingElse", "Unknown" },         { "", "Unknown" },
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ(MidiLearnController::getElementName(id), juce::String(name)) << id;
}

// A learn manager, an overlay and the controller, in a temporary HOME.
class LearnUi : public ::testing::Test {
protected:
    LearnUi()
    {
        console.setSize(1200, 690);
        console.addChildComponent(overlay);
        overlay.setBounds(console.getLocalBounds());
        controller.attach();
        // The controller keeps no Leslie mode of its own here: it reads and sets the fixture's
        // flag through these two functions, so a test can change the mode from outside.
        controller.isLeslieProgramChangeMode = [this] { return leslieMode; };
        controller.setLeslieProgramChangeMode = [this](bool on) { leslieMode = on; };
        controller.onShowExpressionRange = [this] { opened.add("range"); };
        controller.onShowExpressionToEQ = [this] { opened.add("eq"); };
    }
    // The mapping of a control as midi_mappings.xml holds it now.
    static std::optional<MidiMapping> saved(const char* elementId)
    {
        // A fresh manager reads the file, so the result shows what was saved and not what the
        // tested manager holds in memory.
        MidiLearnManager fresh;
        EXPECT_TRUE(fresh.loadFromFile(MidiLearnManager::getMappingsFile()));
        return fresh.getMapping(elementId);
    }

    // Declared first, so the temporary home is in place before the other members are built and is
    // removed after they are gone.
    TempHome home;
    RecordedBoxes boxes;
    ManualScheduler scheduler;
    juce::Component console;
    MidiLearnManager learn;
    // The order matters: the overlay uses the scheduler, and the controller uses the manager and
    // the overlay, so each comes after what it refers to and is destroyed before it.
    MidiLearnComponent overlay { scheduler };
    MidiLearnController controller { learn, overlay };
    bool leslieMode = false;
    juce::StringArray opened;
};

struct MenuEntry {
    int id;
    juce::String text;
    bool enabled, ticked;
    bool operator==(const MenuEntry&) const = default;
};

// Flattens a menu for comparison. The text of the section header goes to the reference parameter,
// separators are dropped, and submenus are not entered. Without a header the parameter keeps its
// old value.
std::vector<MenuEntry> itemsOf(const juce::PopupMenu& menu, juce::String& header)
{
    std::vector<MenuEntry> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            header = item.text;
        else if (!item.isSeparator)
            items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

TEST_F(LearnUi, MenuItemsFollowTheControlAndItsMapping)
{
    learn.createDefaultMappings();
    // Gives a control that has a default but no mapping: Reset stays enabled while Edit and Clear
    // are off. eqLow below has neither, so just Learn is left.
    learn.removeMapping("upperDrawbar4");
    const MenuEntry learnEntry { 1, "Learn MIDI Controller...", true, false };
    auto edit = [](bool on) { return MenuEntry { 2, "Edit Mapping...", on, false }; };
    auto clear = [](bool on) { return MenuEntry { 3, "Clear Mapping", on, false }; };
    auto reset = [](bool on) { return MenuEntry { 4, "Reset to Default", on, false }; };
    const struct {
        const char* id;
        bool leslieMode;
        const char* header;
        std::vector<MenuEntry> items;
    } cases[] = {
        { "upperDrawbar2", false, "MIDI Learn - Upper 8'", { learnEntry, edit(true), clear(true), reset(true) } },
        { "upperDrawbar4", false, "MIDI Learn - Upper 2 2/3'", { learnEntry, edit(false), clear(false), reset(true) } },
        { "eqLow", false, "MIDI Learn - EQ Low", { learnEntry, edit(false), clear(false), reset(false) } },
        { "expression", false, "MIDI Learn - Expression",
          { learnEntry, edit(true), clear(true), reset(true), { 5, "Expression Range...", true, false },
            { 6, juce::String::fromUTF8("Expression \xe2\x86\x92 EQ..."), true, false } } },
        { "leslie", false, "MIDI Learn - Leslie Rotary",
          { learnEntry, edit(true), clear(true), reset(true), { 7, "Mode Controle Corvanthe", true, false } } },
        { "leslie", true, "MIDI Learn - Leslie Rotary",
          { learnEntry, edit(true), clear(true), reset(true), { 7, "Mode Controle Corvanthe", true, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        leslieMode = c.leslieMode;
        juce::String header;
        // find returns a pointer that is used unchecked, so an id in the table above must be one
        // of the console's controls.
        const auto items = itemsOf(controller.buildMidiLearnMenu(controller.targetOf(*ConsoleControls::find(c.id))), header);
        EXPECT_EQ(header, juce::String(c.header));
        // Asserted because the loop indexes both lists with the same i.
        ASSERT_EQ(items.size(), c.items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].id, c.items[i].id);
            EXPECT_EQ(items[i].text, c.items[i].text);
            EXPECT_EQ(items[i].enabled, c.items[i].enabled) << items[i].text;
            EXPECT_EQ(items[i].ticked, c.items[i].ticked) << items[i].text;
        }
    }
}

TEST_F(LearnUi, MenuChoicesActAndEveryChangeIsSaved)
{
    learn.createMapping("percOnOff", Type::NoteOn, 1, 60);
    learn.addMapping(mapping("reverb", 0, Type::ControlChange, 91, true));
    // Calls the handler with the result a menu would give, so no popup has to be opened. The
    // default is looked up per id, as the reset needs it.
    const auto choose = [this](int item, const char* id) {
        controller.handleMenuResult(item, id, MidiLearnController::getElementName(id), learn.getDefaultMapping(id));
    };

    // The mapping was a note on channel 1. The reset replaces type, channel and number with the
    // default, controller 80 on channel 0.
    choose(MidiLearnController::resetItem, "percOnOff");
    EXPECT_EQ(learn.getMapping("percOnOff"), mapping("percOnOff", 0, Type::ControlChange, 80));
    EXPECT_EQ(saved("percOnOff"), mapping("percOnOff", 0, Type::ControlChange, 80)) << "saved";

    choose(MidiLearnController::clearItem, "reverb");
    EXPECT_FALSE(saved("reverb").has_value());
    choose(MidiLearnController::clearItem, "reverb");  // gone already: nothing changes

    choose(MidiLearnController::resetItem, "eqLow");  // no default: nothing
    EXPECT_FALSE(learn.getMapping("eqLow").has_value());

    choose(MidiLearnController::expressionRangeItem, "expression");
    choose(MidiLearnController::expressionToEqItem, "expression");
    EXPECT_EQ(opened, (juce::StringArray { "range", "eq" }));
    // The item flips the mode, so choosing it twice ends where it began.
    choose(MidiLearnController::leslieModeItem, "leslie");
    EXPECT_TRUE(leslieMode);
    choose(MidiLearnController::leslieModeItem, "leslie");
    EXPECT_FALSE(leslieMode);
    // JUCE gives 0 when a menu is closed without a choice, and that must not change anything.
    choose(0, "leslie");
    EXPECT_FALSE(leslieMode);

    choose(MidiLearnController::learnItem, "upperDrawbar0");
    EXPECT_TRUE(learn.isLearning());
    EXPECT_EQ(learn.getLearningElementId(), juce::String("upperDrawbar0"));
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_EQ(overlay.getLearningName(), juce::String("Upper 16'"));

    // A learned message ends the overlay (on the message thread) and is saved.
    learn.handleMidiMessage(juce::MidiMessage::controllerEvent(5, 21, 3));
    EXPECT_TRUE(overlay.isVisible()) << "the end is posted";
    // Runs the posted end. Until then the manager has its mapping but the overlay is still up.
    pumpMessages();
    EXPECT_FALSE(overlay.isVisible());
    // Channel 5 of the message is stored as 4. The save needs no further call from the test.
    EXPECT_EQ(saved("upperDrawbar0"), mapping("upperDrawbar0", 4, Type::ControlChange, 21));

    // Cancelling the overlay ends learning in the manager.
    choose(MidiLearnController::learnItem, "reverb");
    // The fixture sets no cancel callback on the overlay, so the link to the manager must come
    // from the controller.
    EXPECT_TRUE(overlay.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(learn.isLearning());
}

// The edit dialog waiting for its answer: its fields by name.
juce::StringPairArray shownFields(const RecordedBoxes& boxes)
{
    // Stays empty when no box was shown, so a comparison fails instead of reading past the end.
    juce::StringPairArray fields;
    if (!boxes.shown.empty())
        for (const auto& field : boxes.shown.back().fields)
            fields.set(field.name, field.text);
    return fields;
}

// Builds the dialog's fields as text, used both for what it should show and for what is typed into
// it. The channel is the shown one, counted from 1.
juce::StringPairArray edit(const char* cc, const char* channel, bool inverted)
{
    juce::StringPairArray texts;
    texts.set("cc", cc);
    texts.set("channel", channel);
    texts.set("invert", inverted ? "Inverted (127 - value)" : "Normal");
    return texts;
}

TEST_F(LearnUi, EditDialogStartsFromTheMappingAndClampsWhatIsTyped)
{
    // A note mapping on stored channel 1: the dialog shows its number 60 under the controller
    // field and the channel as 2.
    learn.createMapping("reverb", Type::NoteOn, 1, 60);
    controller.showMidiEditDialog("reverb", "Reverb");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, juce::String("Edit MIDI Mapping"));
    EXPECT_EQ(boxes.shown[0].box.message, juce::String("Enter MIDI Controller (CC) number for:\nReverb"));
    EXPECT_EQ(shownFields(boxes), edit("60", "2", false));
    EXPECT_EQ(boxes.shown[0].fields[2].choices, (juce::StringArray { "Normal", "Inverted (127 - value)" }));
    boxes.answer(1);
    pumpMessages();
    EXPECT_EQ(learn.getMapping("reverb"), mapping("reverb", 1, Type::ControlChange, 60)) << "OK makes it a controller";

    // The typed channel is lowered by one and then kept within 0 to 15: "0" gives -1 and so 0, and
    // "99" gives 98 and so 15. The controller is kept within 0 to 127. Text without a number
    // counts as 0, and numbers of twenty digits go to the nearer end instead of wrapping round.
    const struct {
        const char* cc;
        const char* channel;
        bool inverted;
        MidiMapping expected;
    } cases[] = {
        { "200", "0", false, mapping("reverb", 0, Type::ControlChange, 127) },
        { "-5", "99", true, mapping("reverb", 15, Type::ControlChange, 0, true) },
        { "seven", "", false, mapping("reverb", 0, Type::ControlChange, 0) },
        { "99999999999999999999", "-99999999999999999999", true, mapping("reverb", 0, Type::ControlChange, 127, true) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cc);
        controller.showMidiEditDialog("reverb", "Reverb");
        boxes.answerFields(1, edit(c.cc, c.channel, c.inverted));
        pumpMessages();
        EXPECT_EQ(learn.getMapping("reverb"), c.expected);
        EXPECT_EQ(saved("reverb"), c.expected) << "saved";
    }
    // The last case above left an inverted mapping, which is what the dialog shows here.
    controller.showMidiEditDialog("reverb", "Reverb");
    EXPECT_EQ(shownFields(boxes)["invert"], juce::String("Inverted (127 - value)")) << "an inverted mapping shows so";
    boxes.answer(0);

    // Cancel changes nothing; without a mapping the dialog starts at 0 and 1.
    controller.showMidiEditDialog("eqLow", "EQ Low");
    EXPECT_EQ(shownFields(boxes), edit("0", "1", false));
    // Button 0 is Cancel, so the typed 5, 5 and the inversion are dropped.
    boxes.answerFields(0, edit("5", "5", true));
    pumpMessages();
    EXPECT_FALSE(learn.getMapping("eqLow").has_value());
}

TEST_F(LearnUi, ControlsWindowListsEveryControlWithItsMapping)
{
    // The list now has defaults, one control without a mapping and one on a note, which gives the
    // rows their three different looks.
    learn.createDefaultMappings();
    learn.removeMapping("lowerDrawbar3");
    learn.createMapping("percVol", Type::NoteOn, 3, 60);
    controller.showControlsPage();
    auto* window = controller.getControlsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), juce::String("MIDI Controls Configuration"));
    auto& page = window->getPage();

    // The row counts add up to 9 + 9 + 3 + 4 + 3 + 4 = 32, the size of the default table.
    const std::pair<const char*, int> categories[] = { { "Upper Manual Drawbars", 9 }, { "Lower Manual Drawbars", 9 },
                                                       { "Pedal Drawbars", 3 },        { "Percussion", 4 },
                                                       { "Vibrato", 3 },               { "Effects", 4 } };
    ASSERT_EQ(page.getCategories().size(), 6);
    juce::StringArray ids;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(page.getCategories()[i]->getTitle(), juce::String(categories[i].first));
        EXPECT_EQ(page.getCategories()[i]->getRows().size(), categories[i].second);
        for (auto* row : page.getCategories()[i]->getRows())
            ids.add(row->getElementId());
    }
    // Comparing the ids in order catches a row that is missing, doubled or in the wrong category,
    // which the counts alone would not.
    juce::StringArray defaults;
    for (const auto& m : DefaultMidiMappings::all())
        defaults.add(m.elementId);
    EXPECT_EQ(ids, defaults) << "one row for every control with a default, in their order";

    // The rows have shorter names than the learn menu uses: Lower 4' here, while getElementName
    // puts Lower Drawbar before the footage. Without a mapping both texts are dashes and the
    // inversion toggle is disabled.
    const struct {
        const char* id;
        const char* name;
        const char* cc;
        const char* channel;
        bool invertEnabled;
    } rows[] = {
        { "upperDrawbar0", "Upper 16'", "CC70", "Ch1", true },
        { "lowerDrawbar3", "Lower 4'", "---", "---", false },
        { "pedalDrawbar2", "Pedal 8'", "CC72", "Ch3", true },
        { "percVol", "Percussion Volume", "CC60", "Ch4", true },  // a note shows its number
        { "leslie", "Leslie Rotary", "CC1", "Ch1", true },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        auto* row = page.findRow(r.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getDisplayName(), juce::String(r.name));
        EXPECT_EQ(row->getControllerText(), juce::String(r.cc));
        EXPECT_EQ(row->getChannelText(), juce::String(r.channel));
        EXPECT_EQ(row->getInvertToggle().isEnabled(), r.invertEnabled);
    }

    // Layout: the content holds the six categories stacked 10 pixels apart.
    EXPECT_EQ(page.getContent().getHeight(), 1050);
    // The numbers fit 25 pixels for a row and 30 for a category besides its rows: 32 * 25 + 6 * 30
    // + 7 gaps of 10 = 1050. The last category has four rows, 4 * 25 + 30 = 130, and ends at 1040,
    // one gap above the bottom.
    EXPECT_EQ(page.getCategories()[5]->getBounds().getY(), 910);
    EXPECT_EQ(page.getCategories()[5]->getHeight(), 130);
    EXPECT_EQ(page.findRow("upperDrawbar0")->getLearnButton().getX(), 390);
}

TEST_F(LearnUi, ControlsPageHasASizeBeforeItsWindowFitsItself)
{
    // A window that resizes to fit a content of 0 x 0 trips JUCE's assertions.
    ControlsPage page(learn);
    EXPECT_GT(page.getWidth(), 0);
    EXPECT_GT(page.getHeight(), 0);
    // The page above stands alone. This one sits in its window, which ends up at its own fixed
    // size and holds the page within its bounds.
    controller.showControlsPage();
    auto* window = controller.getControlsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getBounds().getWidth(), 750);
    EXPECT_EQ(window->getBounds().getHeight(), 600);
    EXPECT_TRUE(window->getLocalBounds().contains(window->getPage().getBounds()));
}

TEST_F(LearnUi, ControlsWindowButtonsActAndAreSaved)
{
    learn.createDefaultMappings();
    controller.showControlsPage();
    auto& page = controller.getControlsWindow()->getPage();
    auto* row = page.findRow("lowerDrawbar3");

    row->getInvertToggle().triggerClick();
    pumpMessages();
    EXPECT_TRUE(learn.getMapping("lowerDrawbar3")->inverted);
    EXPECT_TRUE(saved("lowerDrawbar3")->inverted) << "inversion saved at once";
    // The neighbouring drawbar shows that the click reached one mapping only.
    EXPECT_FALSE(learn.getMapping("lowerDrawbar4")->inverted);

    // This goes straight to the manager and past the controller, so the window has to be refreshed
    // by hand before the row shows it.
    learn.removeMapping("lowerDrawbar3");
    controller.refreshControlsWindow();
    EXPECT_EQ(row->getControllerText(), juce::String("---"));
    // No refresh by hand this time: the button stores the default, controller 70 + 3 = 73 on
    // channel 2, saves it and updates the row.
    row->getDefaultButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(row->getControllerText(), juce::String("CC73"));
    EXPECT_EQ(row->getChannelText(), juce::String("Ch2"));
    EXPECT_FALSE(row->getInvertToggle().getToggleState());
    EXPECT_EQ(saved("lowerDrawbar3"), mapping("lowerDrawbar3", 1, Type::ControlChange, 73));

    row = page.findRow("upperDrawbar0");
    row->getLearnButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(learn.getLearningElementId(), juce::String("upperDrawbar0"));
    EXPECT_EQ(overlay.getLearningName(), juce::String("Upper 16'"));
    // The note arrives as from a keyboard and is stored by the manager. The refresh comes with the
    // posted end of learning, so the row is read after the pump. It is updated in place, as the
    // row pointer stays in use.
    learn.handleMidiMessage(juce::MidiMessage::noteOn(4, 60, (juce::uint8) 1));
    pumpMessages();
    EXPECT_EQ(row->getControllerText(), juce::String("CC60")) << "a learned mapping refreshes the window";
    EXPECT_EQ(row->getChannelText(), juce::String("Ch4"));

    row->getEditButton().triggerClick();
    pumpMessages();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message, juce::String("Enter MIDI Controller (CC) number for:\nUpper 16'"));
    // Confirms with 33 in the controller field. The mapping was a note until then.
    boxes.answer(1, "33");
    pumpMessages();
    EXPECT_EQ(row->getControllerText(), juce::String("CC33"));

    // A row of a control without a default says so and changes nothing.
    ControlRow loose("EQ Low", "eqLow", learn);
    loose.resetToDefault();
    // The second box in the record, as the edit dialog above was the first.
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].box.title, juce::String("No Default"));
    EXPECT_EQ(boxes.shown[1].box.message, juce::String("This control has no default MIDI mapping."));
    EXPECT_FALSE(learn.getMapping("eqLow").has_value());
}

TEST_F(LearnUi, ControlsWindowOpensOnceAndAgainAfterClosing)
{
    learn.createDefaultMappings();
    controller.showControlsPage();
    auto* first = controller.getControlsWindow();
    controller.showControlsPage();
    EXPECT_EQ(controller.getControlsWindow(), first) << "a visible window is brought to the front";

    first->closeButtonPressed();
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(controller.getControlsWindow(), first) << "closing only hides it";
    // Changed while the window is hidden, so the row below shows whether reopening reads the
    // mappings again.
    learn.removeMapping("reverb");
    controller.showControlsPage();
    // Fetched again rather than using first, because opening after a close may put a new window in
    // place of the old one.
    auto* second = controller.getControlsWindow();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(second->getPage().findRow("reverb")->getControllerText(), juce::String("---")) << "rows of now";
}

TEST_F(LearnUi, GlobalInversionFollowsTheInputManager)
{
    CorvantheAudioEngine engine;  // no engine: nothing is played
    TestMidiDevices devices;
    NoteHolders notes(&engine);
    // Declared last because it refers to the objects above, so it is destroyed before them.
    MidiInputManager input(learn, engine, notes, devices, scheduler);
    controller.showControlsPage();
    auto* toggle = &controller.getControlsWindow()->getPage().getInvertAllToggle();
    toggle->triggerClick();
    pumpMessages();
    EXPECT_FALSE(input.invertAllCC) << "without an input manager the click changes nothing";

    controller.setInputManager(&input);
    // The earlier click left the toggle on while there was no flag to set. Two more clicks turn it
    // off and on again, and now the flag follows to the same state.
    toggle->triggerClick();
    toggle->triggerClick();
    pumpMessages();
    EXPECT_TRUE(toggle->getToggleState());
    EXPECT_TRUE(input.invertAllCC);
    controller.getControlsWindow()->closeButtonPressed();
    // Set behind the window's back while it is hidden, so the toggle can be off below only if it
    // is read from the input manager on opening.
    input.invertAllCC = false;
    controller.showControlsPage();
    // Fetched again because the old toggle may have gone with the old window.
    toggle = &controller.getControlsWindow()->getPage().getInvertAllToggle();
    EXPECT_FALSE(toggle->getToggleState()) << "a new window shows the flag of now";
    // The input manager dies with this test's scope, before the fixture's controller, so the
    // controller must let go of it first.
    controller.setInputManager(nullptr);
}

} // namespace
