/*
 * Follows a learned MIDI mapping from the right click to the engine and to the file it is saved
 * in. In the console tests a menu choice starts learning, the next message from a MIDI thread
 * becomes the mapping, and later messages move the control and, through it, the engine. Each
 * hand-over ends with a pump, because work posted to the message thread has to run before anything
 * is checked. The file tests do without the console and load mappings from a temporary home, with
 * a second set of objects standing for a restart.
 */
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnComponent.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiMapping.h"

#include "ConsoleRig.h"
#include "DrawbarComponent.h"
#include "JucePrinters.h"
#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "MouseDriver.h"
#include "RecordedBoxes.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using Engine = CorvantheAudioEngine;

// The whole console on the desktop with the engine running, clicked through
// its window as X delivers a click, and MIDI delivered to its input manager
// from a thread of its own, as the driver delivers. Beside its controls lies
// a slider that is no control.
class LearnOnTheConsole : public testing::Test, protected ConsoleRig {
protected:
    void SetUp() override
    {
        open();
        ASSERT_TRUE(engine.isRunning());
        ASSERT_NE(console->getMidiInputManager(), nullptr);
        // The plain slider copies the drawbar's range, interval and value, so both start at 8.0
        // and their answers to a right click can be compared.
        const auto& drawbar = console->getDrawbar(0, 2);
        plainSlider.setRange(drawbar.getRange(), drawbar.getInterval());
        plainSlider.setValue(drawbar.getValue(), juce::dontSendNotification);
        plainSlider.setSliderStyle(juce::Slider::LinearVertical);
        plainSlider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
        console->addAndMakeVisible(plainSlider);
        plainSlider.setBounds(5, 110, 40, 200);
        // Made from the console, which exists only after open(); hence the optional.
        mouse.emplace(*console);
    }
    // Runs before any destructor, so the mouse driver goes while the console and its window are
    // still there.
    void TearDown() override { mouse.reset(); }

    // A click at a place of the child, through the console's window.
    void click(juce::Component& target, juce::Point<int> where, bool right)
    {
        // The place is given in the child's own coordinates, but the mouse driver works in those
        // of the console.
        const auto position = console->getLocalPoint(&target, where).toFloat();
        if (right)
            mouse->rightClick(position);
        else
            mouse->click(position);
        pumpMessages();
    }
    void fromMidiThread(const juce::MidiMessage& m)
    {
        std::thread driver([this, m] { console->getMidiInputManager()->handleIncomingMidiMessage(nullptr, m); });
        // Joining before the pump makes sure that the message is fully handled and that everything
        // it posted is already queued.
        driver.join();
        pumpMessages();
    }
    // Hands the controller the result of a menu choice directly, so no menu has to be open.
    void choose(int item, const char* id)
    {
        console->getMidiLearnController().handleMenuResult(item, id, MidiLearnController::getElementName(id),
                                                           learn().getDefaultMapping(id));
    }
    MidiLearnManager& learn() const { return console->getMidiLearnManager(); }
    MidiLearnComponent& overlay() const { return console->getMidiLearnComponent(); }
    // Manual 0, index 2 is the control that mappings call upperDrawbar2 and the engine reads as
    // Upper, 2.
    juce::Slider& drawbar() const { return console->getDrawbar(0, 2); }
    juce::Button& percussion() const
    {
        return *dynamic_cast<juce::Button*>(console->getWidgets().findControl("percOnOff")->widget);
    }

    RecordedBoxes boxes;
    // A child of the console but owned here. It is destroyed before the ConsoleRig base, and a
    // JUCE component takes itself out of its parent when it goes.
    juce::Slider plainSlider;
    std::optional<MouseDriver> mouse;
};

// The channel counts from 0, so a controller message on JUCE channel 1 is expected here as 0.
MidiMapping mapping(const char* id, int channel, MidiMessageType type, int number, bool inverted = false)
{
    return { id, channel, static_cast<int>(type), number, inverted };
}

// The ASSERTs leave only this helper, not the test that called it.
void expectSavedAsValidXml(const MidiMapping& expected)
{
    const auto file = MidiLearnManager::getMappingsFile();
    ASSERT_TRUE(file.existsAsFile());
    // The quotes keep a path with spaces in one piece, and the redirection puts xmllint's
    // complaints into the test's output. A machine without xmllint fails here too, as the shell
    // then returns a non-zero status.
    const auto command = "xmllint --noout '" + file.getFullPathName().toStdString() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint refuses " << file.getFullPathName();
    // A new manager knows only what the file says, so a mapping held just in the console's memory
    // cannot pass.
    MidiLearnManager fresh;
    ASSERT_TRUE(fresh.loadFromFile(file));
    EXPECT_EQ(fresh.getMapping(expected.elementId), expected);
}

TEST_F(LearnOnTheConsole, ARightClickLearnsAControllerThatThenMovesTheDrawbarAndTheEngine)
{
    // An unguarded slider jumps to a right click; the learnable drawbar does not.
    click(plainSlider, { 20, 190 }, true);
    // The slider is 200 pixels high with its maximum at the top, so a jump to y = 190 lands far
    // below 8.
    EXPECT_LT(plainSlider.getValue(), 8.0);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu for a control without an identifier";

    click(drawbar(), { 5, 190 }, true);
    EXPECT_EQ(drawbar().getValue(), 8.0) << "a right click never moves the control";
    // Does two jobs: the return value tells whether a menu was open, and the call closes it for
    // the steps that follow.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "the learn menu was open";
    // The menu reports its dismissal through the message queue, so the check for learning must
    // wait for it.
    pumpMessages();
    EXPECT_FALSE(learn().isLearning()) << "a dismissed menu does nothing";

    choose(MidiLearnController::learnItem, "upperDrawbar2");
    EXPECT_TRUE(overlay().isVisible());
    EXPECT_EQ(overlay().getLearningName(), juce::String("Upper 8'"));
    clock.advance(MidiLearnComponent::blinkIntervalMs);
    EXPECT_TRUE(overlay().isBlinkOn()) << "the overlay blinks";

    fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, 10));
    EXPECT_FALSE(overlay().isVisible());
    EXPECT_EQ(learn().getMapping("upperDrawbar2"), mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7));
    // Had the value 10 been applied as well, the drawbar would stand near 10 / 127 * 8 = 0.6.
    EXPECT_EQ(drawbar().getValue(), 8.0) << "the learned message moves nothing";
    expectSavedAsValidXml(mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7));

    const struct {
        int value;
        double drawbar;
    } moves[] = { { 0, 0.0 }, { 64, 4.0 }, { 127, 8.0 } };
    // The slider snaps to its interval and the engine gets the snapped value: 64 / 127 * 8 is
    // 4.03, the drawbar shows 4.0, and the engine holds 0.5 rather than 0.504.
    for (const auto& m : moves) {
        SCOPED_TRACE(m.value);
        fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, m.value));
        EXPECT_EQ(drawbar().getValue(), m.drawbar);
        EXPECT_FLOAT_EQ(engine.getDrawbar(Engine::Manual::Upper, 2), static_cast<float>(m.drawbar / 8));
    }

    // Inverted: the top of the fader pulls the drawbar out.
    console->getMidiLearnController().applyEdit("upperDrawbar2", "7", "1", 2);
    // The channel typed as 1 is stored as 0; apart from the inversion, the mapping is the one
    // learned above.
    expectSavedAsValidXml(mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7, true));
    fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, 127));
    EXPECT_EQ(drawbar().getValue(), 0.0);
    EXPECT_FLOAT_EQ(engine.getDrawbar(Engine::Manual::Upper, 2), 0.0f);
    // The left button still plays the control.
    click(drawbar(), { 5, 5 }, false);
    // The drawbar stood at 0.0, so any move by the left click shows as a rise.
    EXPECT_GT(drawbar().getValue(), 0.0);
}

TEST_F(LearnOnTheConsole, NotesAndProgrammeChangesCanBeLearnedToo)
{
    click(percussion(), { 5, 5 }, true);
    EXPECT_FALSE(percussion().getToggleState()) << "a right click never moves the control";
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());

    // A key of the MIDI keyboard, routed to the upper manual.
    choose(MidiLearnController::learnItem, "percOnOff");
    fromMidiThread(juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    expectSavedAsValidXml(mapping("percOnOff", 0, MidiMessageType::NoteOn, 96));
    // Ends the strike that was learned, so that the next note-on is a fresh press; that one has to
    // switch percussion on.
    fromMidiThread(juce::MidiMessage::noteOff(1, 96));
    fromMidiThread(juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    EXPECT_TRUE(percussion().getToggleState());
    EXPECT_TRUE(engine.getPercussionEnabled());

    // Away from Stop, so that a move to Stop shows.
    console->getWidgets().moveControl("leslie", LeslieSwitch3Way::Slow, ControlBoard::Reaction::asLearned);
    choose(MidiLearnController::learnItem, "leslie");
    fromMidiThread(juce::MidiMessage::programChange(1, 54));
    expectSavedAsValidXml(mapping("leslie", 0, MidiMessageType::ProgramChange, 54));
    // Still at Slow: the programme change that was learned did not move the switch.
    EXPECT_EQ(console->getLeslieSwitch().position, 1);
    // 54 / 127 is about 0.43, between one third and two thirds. MidiCommandHandler's fixed table
    // reads the same programme as fast, but here the learned mapping decides.
    fromMidiThread(juce::MidiMessage::programChange(1, 54));
    EXPECT_EQ(console->getLeslieSwitch().position, 0) << "programme 54 of 127 lies in the middle third: stop";
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Stop);
}

TEST(MidiLearnFiles, ACorruptFileGivesTheDefaultsAndAWindowEditSurvivesARestart)
{
    // Has to exist before the file is written or looked up, since the mappings file is found under
    // this home.
    TempHome home;
    // Cut off inside an attribute, so it cannot be parsed as XML. The same text must turn up
    // unchanged in the .bad file.
    home.tree().write(".config/Corvanthe/midi_mappings.xml", "<MidiMappings><Mapping ElementId=\"rev");
    const auto file = MidiLearnManager::getMappingsFile();
    RecordedBoxes boxes;
    {
        // The block ends the first session: these objects are destroyed, and only the file and the
        // recorded boxes carry over to the second set below.
        MidiLearnManager learn;
        MidiLearnComponent overlay;
        MidiLearnController controller(learn, overlay);
        controller.loadMidiMappings();
        EXPECT_EQ(learn.getAllMappings(), DefaultMidiMappings::all());
        EXPECT_EQ(readFile(file.getFullPathName().toStdString() + ".bad"), "<MidiMappings><Mapping ElementId=\"rev");
        ASSERT_EQ(boxes.shown.size(), 1u) << "the user is told once";
        EXPECT_TRUE(boxes.shown[0].box.message.contains(file.getFullPathName() + ".bad"));

        controller.showControlsPage();
        auto* row = controller.getControlsWindow()->getPage().findRow("reverb");
        row->getInvertToggle().triggerClick();
        // triggerClick only posts the click. It has to run, and the edit be saved, before the
        // block ends.
        pumpMessages();
    }
    MidiLearnManager learn;
    MidiLearnComponent overlay;
    MidiLearnController controller(learn, overlay);
    controller.loadMidiMappings();
    EXPECT_EQ(learn.getMapping("reverb"), mapping("reverb", 0, MidiMessageType::ControlChange, 91, true));
    // The edit changed the entry for reverb in place; the number of mappings is that of the
    // defaults.
    EXPECT_EQ(learn.getAllMappings().size(), 32);
    // Still the one box from the first session: the saved file loads without complaint.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST(MidiLearnFiles, WithoutAFileTheDefaultsAreUsedAndNothingIsWritten)
{
    TempHome home;
    MidiLearnManager learn;
    MidiLearnComponent overlay;
    MidiLearnController controller(learn, overlay);
    controller.loadMidiMappings();
    EXPECT_EQ(learn.getAllMappings().size(), 32);
    // Loading falls back to the defaults in memory only; a file appears once something is learned
    // or edited.
    EXPECT_FALSE(MidiLearnManager::getMappingsFile().exists());
}

} // namespace
