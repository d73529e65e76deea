#include "midi/ConsoleMidiHandlers.h"
#include "midi/MidiLearnController.h"

#include "MidiRig.h"
#include "RecordedBoxes.h"
#include "TableWidgets.h"

#include <thread>

namespace {

using Engine = CorvantheAudioEngine;

// A console cut down to what MIDI learn needs, wired the way the real one
// is: a widget for every control, of which a drawbar and a percussion switch
// are shown, beside a slider that is no control; the overlay over
// everything, the controller, the handlers and the input manager on a
// running engine.
class LearnConsole : public juce::Component {
public:
    LearnConsole() : rig(true)
    {
        plainSlider.setRange(drawbar.getRange(), drawbar.getInterval());
        plainSlider.setValue(drawbar.getValue(), juce::dontSendNotification);
        for (auto* slider : { &drawbar, &plainSlider }) {
            slider->setSliderStyle(juce::Slider::LinearVertical);
            slider->setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
            addAndMakeVisible(*slider);
        }
        addAndMakeVisible(percussion);
        // Away from Stop, so that a move to Stop shows.
        leslie.position = LeslieSwitch3Way::Slow;
        drawbar.addMouseListener(this, false);
        percussion.addMouseListener(this, false);

        handlers.board = &board;
        handlers.attach(*rig.input, rig.learn, rig.notes);
        controller.attach();
        controller.setInputManager(rig.input.get());
        addChildComponent(overlay);

        rig.devices.plug("Keys 61", "20:0");
        rig.input->setAutoDetectEnabled(false);
        rig.input->setMidiInputs({ 0 });
        controller.loadMidiMappings();

        setBounds(100, 100, 300, 300);
        drawbar.setBounds(10, 10, 40, 200);
        plainSlider.setBounds(60, 10, 40, 200);
        percussion.setBounds(110, 10, 60, 30);
        overlay.setBounds(getLocalBounds());
        addToDesktop(0);
        setVisible(true);
    }
    ~LearnConsole() override
    {
        rig.input.reset();  // no MIDI first, as the console's destructor does
        drawbar.removeMouseListener(this);
        percussion.removeMouseListener(this);
    }

    void mouseDown(const juce::MouseEvent& e) override
    {
        if (!e.mods.isPopupMenu())
            return;
        if (const auto* control = board.controlOf(e.eventComponent))
            controller.showMidiLearnContextMenu(*control);
    }

    // A real mouse click through the window's peer, as X would deliver it.
    void click(juce::Component& target, juce::Point<int> where, bool right)
    {
        auto* peer = getPeer();
        ASSERT_NE(peer, nullptr);
        const auto position = getLocalPoint(&target, where).toFloat();
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        const auto time = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(button),
                               juce::MouseInputSource::defaultPressure, 0.0f, time);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, position, juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, 0.0f, time + 10);
        pumpMessages();
    }
    // From a thread of its own, as the MIDI driver delivers.
    void fromMidiThread(const juce::MidiMessage& m)
    {
        std::thread driver([&] { EXPECT_TRUE(rig.devices.send("20:0", m)); });
        driver.join();
        pumpMessages();
    }
    void choose(int item, const char* id)
    {
        controller.handleMenuResult(item, id, MidiLearnController::getElementName(id),
                                    rig.learn.getDefaultMapping(id));
    }

    RecordedBoxes boxes;
    MidiRig rig;
    TableWidgets widgets { &rig.engine };
    WidgetBoard& board = widgets.board;
    juce::Slider& drawbar = widgets.drawbar(ManualType::Upper, 2);
    juce::Button& percussion = widgets.button("percOnOff");
    LeslieSwitch3Way& leslie = widgets.rotary();
    juce::Slider plainSlider;
    MidiLearnComponent overlay { rig.scheduler };
    MidiLearnController controller { rig.learn, overlay };
    ConsoleMidiHandlers handlers { &rig.engine };
};

MidiMapping mapping(const char* id, int channel, MidiMessageType type, int number, bool inverted = false)
{
    return { id, channel, static_cast<int>(type), number, inverted };
}

void expectSavedAsValidXml(const MidiMapping& expected)
{
    const auto file = MidiLearnManager::getMappingsFile();
    ASSERT_TRUE(file.existsAsFile());
    const auto command = "xmllint --noout '" + file.getFullPathName().toStdString() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << "xmllint refuses " << file.getFullPathName();
    MidiLearnManager fresh;
    ASSERT_TRUE(fresh.loadFromFile(file));
    EXPECT_EQ(fresh.getMapping(expected.elementId), expected);
}

TEST(MidiLearnEndToEnd, ARightClickLearnsAControllerThatThenMovesTheDrawbarAndTheEngine)
{
    LearnConsole console;
    ASSERT_TRUE(console.rig.engine.isRunning());

    // An unguarded slider jumps to a right click; the learnable drawbar does not.
    console.click(console.plainSlider, { 20, 190 }, true);
    EXPECT_LT(console.plainSlider.getValue(), 8.0);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no menu for a control without an identifier";

    console.click(console.drawbar, { 20, 190 }, true);
    EXPECT_EQ(console.drawbar.getValue(), 8.0) << "a right click never moves the control";
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "the learn menu was open";
    pumpMessages();
    EXPECT_FALSE(console.rig.learn.isLearning()) << "a dismissed menu does nothing";

    console.choose(MidiLearnController::learnItem, "upperDrawbar2");
    EXPECT_TRUE(console.overlay.isVisible());
    EXPECT_EQ(console.overlay.getLearningName(), juce::String("Upper 8'"));
    console.rig.scheduler.advance(MidiLearnComponent::blinkIntervalMs);
    EXPECT_TRUE(console.overlay.isBlinkOn()) << "the overlay blinks";

    console.fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, 10));
    EXPECT_FALSE(console.overlay.isVisible());
    EXPECT_EQ(console.rig.learn.getMapping("upperDrawbar2"), mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7));
    EXPECT_EQ(console.drawbar.getValue(), 8.0) << "the learned message moves nothing";
    expectSavedAsValidXml(mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7));

    const struct {
        int value;
        double drawbar;
    } moves[] = { { 0, 0.0 }, { 64, 4.0 }, { 127, 8.0 } };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.value);
        console.fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, m.value));
        EXPECT_EQ(console.drawbar.getValue(), m.drawbar);
        EXPECT_FLOAT_EQ(console.rig.engine.getDrawbar(Engine::Manual::Upper, 2), static_cast<float>(m.drawbar / 8));
    }

    // Inverted: the top of the fader pulls the drawbar out.
    console.controller.applyEdit("upperDrawbar2", "7", "1", 2);
    expectSavedAsValidXml(mapping("upperDrawbar2", 0, MidiMessageType::ControlChange, 7, true));
    console.fromMidiThread(juce::MidiMessage::controllerEvent(1, 7, 127));
    EXPECT_EQ(console.drawbar.getValue(), 0.0);
    EXPECT_FLOAT_EQ(console.rig.engine.getDrawbar(Engine::Manual::Upper, 2), 0.0f);
    // The left button still plays the control.
    console.click(console.drawbar, { 20, 5 }, false);
    EXPECT_GT(console.drawbar.getValue(), 0.0);
}

TEST(MidiLearnEndToEnd, NotesAndProgrammeChangesCanBeLearnedToo)
{
    LearnConsole console;
    console.click(console.percussion, { 5, 5 }, true);
    EXPECT_FALSE(console.percussion.getToggleState()) << "a right click never moves the control";
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());

    // A key of the MIDI keyboard, routed to the upper manual.
    console.choose(MidiLearnController::learnItem, "percOnOff");
    console.fromMidiThread(juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    expectSavedAsValidXml(mapping("percOnOff", 0, MidiMessageType::NoteOn, 96));
    console.fromMidiThread(juce::MidiMessage::noteOff(1, 96));
    console.fromMidiThread(juce::MidiMessage::noteOn(1, 96, (juce::uint8) 100));
    EXPECT_TRUE(console.percussion.getToggleState());
    EXPECT_TRUE(console.rig.engine.getPercussionEnabled());

    console.choose(MidiLearnController::learnItem, "leslie");
    console.fromMidiThread(juce::MidiMessage::programChange(1, 54));
    expectSavedAsValidXml(mapping("leslie", 0, MidiMessageType::ProgramChange, 54));
    EXPECT_EQ(console.leslie.position, 1);
    console.fromMidiThread(juce::MidiMessage::programChange(1, 54));
    EXPECT_EQ(console.leslie.position, 0) << "programme 54 of 127 lies in the middle third: stop";
    EXPECT_EQ(console.rig.engine.getRotarySpeed(), Engine::RotarySpeed::Stop);
}

TEST(MidiLearnFiles, ACorruptFileGivesTheDefaultsAndAWindowEditSurvivesARestart)
{
    TempHome home;
    home.tree().write(".config/Corvanthe/midi_mappings.xml", "<MidiMappings><Mapping ElementId=\"rev");
    const auto file = MidiLearnManager::getMappingsFile();
    RecordedBoxes boxes;
    {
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
        pumpMessages();
    }
    MidiLearnManager learn;
    MidiLearnComponent overlay;
    MidiLearnController controller(learn, overlay);
    controller.loadMidiMappings();
    EXPECT_EQ(learn.getMapping("reverb"), mapping("reverb", 0, MidiMessageType::ControlChange, 91, true));
    EXPECT_EQ(learn.getAllMappings().size(), 32);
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
    EXPECT_FALSE(MidiLearnManager::getMappingsFile().exists());
}

} // namespace
