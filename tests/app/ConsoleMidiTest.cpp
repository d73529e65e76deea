// MIDI on the whole console: a routed note sounds once and lights its key,
// learned values move controls, and a right click opens the learn menu
// without moving the control.
#include "ConsoleRig.h"
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "HeldKeys.h"
#include "LeslieSwitch3Way.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "ReadOnlyFolder.h"
#include "RecordedBoxes.h"
#include "RoutingMenu.h"
#include "TestAudioDevice.h"
#include "CustomMidiKeyboard.h"
#include "midi/ManualConfigManager.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiRecorder.h"
#include "presets/BankSelector.h"
#include "presets/PresetKeyboard.h"

#include "engine_host/engine_instance.h"

#include "DispatchLog.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class ConsoleMidi : public testing::Test, protected ConsoleRig {
protected:
    void SetUp() override
    {
        open();
        ASSERT_NE(console->getMidiInputManager(), nullptr);
    }

    void deliver(const juce::MidiMessage& m)
    {
        // As the MIDI thread would: the input manager's callback, from another thread.
        std::thread([this, m] { console->getMidiInputManager()->handleIncomingMidiMessage(nullptr, m); }).join();
        pumpMessages();
    }
};

TEST_F(ConsoleMidi, RoutedNoteSoundsOnceLightsItsKeyAndIsRecordedOnce)
{
    console->getRecorder().startRecording();
    deliver(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    EXPECT_EQ(upperKeysDown(engine), 1);
    auto& upper = console->getKeyboardState(0);
    EXPECT_TRUE(upper.isNoteOnForChannels(0xffff, 60)) << "the key is lit";
    int noteOns = 0;
    for (const auto& e : console->getRecorder().getEvents())
        noteOns += e.message.isNoteOn() ? 1 : 0;
    EXPECT_EQ(noteOns, 1);

    deliver(juce::MidiMessage::noteOff(1, 60));
    EXPECT_EQ(upperKeysDown(engine), 0);
    EXPECT_FALSE(upper.isNoteOnForChannels(0xffff, 60));
}

TEST_F(ConsoleMidi, LearnedValuesMoveTheControlsAndTheEngine)
{
    console->updateUIFromMidi("reverb", 1.0f);
    console->updateUIFromMidi("upperDrawbar2", 0.0f);
    console->updateUIFromMidi("percOnOff", 1.0f);
    console->updateUIFromMidi("leslie", 0.9f);
    pumpMessages();
    EXPECT_EQ(dynamic_cast<juce::Slider*>(console->getWidgets().findControl("reverb")->widget)->getValue(), 127);
    EXPECT_EQ(engine.getReverb(), 1.0f);
    EXPECT_EQ(console->getDrawbar(0, 2).getValue(), 0);
    EXPECT_EQ(engine.getDrawbar(CorvantheAudioEngine::Manual::Upper, 2), 0.0f);
    EXPECT_TRUE(dynamic_cast<juce::Button*>(console->getWidgets().findControl("percOnOff")->widget)->getToggleState());
    EXPECT_TRUE(engine.getPercussionEnabled());
    EXPECT_EQ(console->getLeslieSwitch().position, LeslieSwitch3Way::Fast);
}

// A programme change installs one of the engine's own programmes, which
// would change the drawbars behind the console's back: once it has, the
// engine plays what the console shows again, whether or not the upper
// preset keyboard takes programme changes.
TEST_F(ConsoleMidi, AfterAProgrammeChangeTheEnginePlaysWhatTheConsoleShows)
{
    const char* const upperDrawbars[] = { "upper.drawbar16", "upper.drawbar513", "upper.drawbar8",
                                          "upper.drawbar4",  "upper.drawbar223", "upper.drawbar2",
                                          "upper.drawbar135", "upper.drawbar113", "upper.drawbar1" };
    const struct {
        bool receiveProgramChange;
        int program;
        const char* programmeUpper;  // the engine programme's upper drawbars, 16' first
    } cases[] = {
        { false, 1, "888000000" },  // "Jazz 2"
        { true, 9, "888888888" },   // "Rock full": no preset key for it
        { true, 1, "888000000" },   // and the preset key 2 it presses
    };
    DispatchLog dispatched;
    auto* controls = engine.getEngineHandle()->modules.controls;
    setControlFunctionCallback(controls, &DispatchLog::hook, &dispatched);
    // Taken off before the log goes, however the test ends.
    struct Unhook {
        control_function_table* table;
        ~Unhook() { setControlFunctionCallback(table, nullptr, nullptr); }
    } unhook { controls };
    // Once the audio thread has reached a reverb value sent now, it has
    // taken everything sent before.
    int marker = 20;
    const auto settled = [&] {
        engine.setReverb((static_cast<float>(++marker) + 0.5f) / 127.0f);
        return dispatched.waitFor("reverb.mix", marker);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.program) + (c.receiveProgramChange ? " received" : ""));
        console->getPresetKeyboard(0).receiveProgramChange = c.receiveProgramChange;
        ASSERT_TRUE(settled());
        dispatched.clear();
        deliver(juce::MidiMessage::programChange(1, c.program));
        ASSERT_TRUE(settled());

        for (int i = 0; i < 9; ++i) {
            SCOPED_TRACE(upperDrawbars[i]);
            const auto values = dispatched.valuesOf(upperDrawbars[i]);
            ASSERT_FALSE(values.empty());
            const int programme = c.programmeUpper[i] - '0';
            EXPECT_EQ(values.front(), 127 - programme * 127 / 8) << "the programme was installed first";
            // The drawbar's setting 0..8, 8 fully out; the console's slider shows 8 fully in.
            const int played = juce::roundToInt((127 - values.back()) * 8.0 / 127.0);
            EXPECT_EQ(played, 8 - juce::roundToInt(console->getDrawbar(0, i).getValue()));
        }
    }
}

TEST_F(ConsoleMidi, RightClickOnAControlOpensItsLearnMenuAndLeavesItAlone)
{
    auto& knob = *dynamic_cast<juce::Slider*>(console->getWidgets().findControl("reverb")->widget);
    const double before = knob.getValue();
    EXPECT_EQ(console->getWidgets().getElementId(&knob), "reverb");
    EXPECT_EQ(console->getWidgets().getElementId(&console->getPanicButton()), "");
    auto& learn = console->getMidiLearnController();
    const auto menu = learn.buildMidiLearnMenu(learn.targetOf(*console->getWidgets().controlOf(&knob)));
    EXPECT_GT(menu.getNumItems(), 0);
    EXPECT_EQ(knob.getValue(), before);
}

TEST_F(ConsoleMidi, PresetKeysAnswerNotesAndTheSetButtonRunsSaveMode)
{
    EXPECT_EQ(console->getBankSelector().getText(), "Bank A");
    auto& upper = console->getPresetKeyboard(0);
    auto& lower = console->getPresetKeyboard(1);
    EXPECT_EQ(upper.currentBank, 0);
    EXPECT_EQ(lower.currentBank, 0);
    console->getSetButton().triggerClick();
    pumpMessages();
    EXPECT_TRUE(upper.saveMode);
    EXPECT_TRUE(lower.saveMode);
    console->getSetButton().triggerClick();
    pumpMessages();
    EXPECT_FALSE(upper.saveMode);

    // Note 26 on the upper manual's channel is its preset key 2.
    deliver(juce::MidiMessage::noteOn(1, 26, (juce::uint8) 100));
    EXPECT_EQ(upper.getLastPressedKey(), 2);
}

TEST(ConsoleMidiFiles, DestroyedConsoleWritesTheRoutingButNoMappings)
{
    ConsoleRig rig;
    rig.open(ConsoleRig::StartUp::pending);
    rig.console.reset();
    const auto config = juce::File(rig.device.home().home()).getChildFile(".config");
    EXPECT_TRUE(config.getChildFile("CorvantheDirty/manual_config.json").existsAsFile());
    EXPECT_FALSE(config.getChildFile("Corvanthe/midi_mappings.xml").exists()) << "defaults are not written";
}

// A routing file that cannot be read is kept aside, and the user is told so
// in whole sentences.
TEST(ConsoleMidiFiles, AnUnreadableRoutingFileIsKeptAndTheNoticeReadsAsSentences)
{
    TempHome home;
    RecordedBoxes boxes;
    const auto file = ManualConfigManager::getConfigFile();
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText("{\"upper\": {\"midiChannel\": 4", false, false, nullptr));
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    pumpMessages();

    const auto kept = file.getSiblingFile("manual_config.json.bad");
    EXPECT_EQ(kept.loadFileAsString(), "{\"upper\": {\"midiChannel\": 4");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "MIDI Routing");
    EXPECT_EQ(boxes.shown[0].box.message, file.getFullPathName() + " could not be read. It was kept as "
                                              + kept.getFullPathName() + ". The default routing is used.");
}

// With the per-user folders read-only, a learn and a routing change still
// work until the organ closes, and each file's failed write is said, naming
// the file and why: once, and again only after a write of it worked.
TEST_F(ConsoleMidi, FailedWritesOfTheMappingsAndTheRoutingAreSaidOncePerFile)
{
    RecordedBoxes boxes;
    const auto mappings = MidiLearnManager::getMappingsFile();
    const auto routing = ManualConfigManager::getConfigFile();
    for (const auto& file : { mappings, routing })
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    auto& routes = *console->getManualKeyboard(0).configManager;
    auto menu = RoutingMenu::forManual();
    const auto learnReverb = [&](int controller) {
        console->getMidiLearnController().startLearning("reverb", "Reverb");
        deliver(juce::MidiMessage::controllerEvent(3, controller, 64));
        pumpMessages();
    };
    const auto chooseChannel = [&](int channel) { ASSERT_TRUE(menu.apply(routes, 0, RoutingMenu::channelItems + channel)); };

    auto readOnly = std::make_unique<std::pair<ReadOnlyFolder, ReadOnlyFolder>>(mappings.getParentDirectory(),
                                                                                routing.getParentDirectory());
    learnReverb(7);
    chooseChannel(5);
    ASSERT_EQ(boxes.shown.size(), 1u) << "one box at a time";
    boxes.answer(1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    boxes.answer(1);
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "MIDI Mappings Not Saved", "MIDI Routing Not Saved" }));
    EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(boxes.shown[0].box.message, "Could not write the MIDI mappings:\n" + mappings.getFullPathName()
                                              + "\nPermission denied\nThe mappings hold only until the organ closes.");
    EXPECT_EQ(boxes.shown[1].box.message, "Could not write the MIDI routing:\n" + routing.getFullPathName()
                                              + "\nPermission denied\nThe routing holds only until the organ closes.");
    EXPECT_EQ(console->getMidiLearnManager().getMapping("reverb")->midiNumber, 7) << "works until the organ closes";
    EXPECT_EQ(routes.getRoute(0).midiChannel, 5);

    learnReverb(8);
    chooseChannel(6);
    EXPECT_EQ(boxes.shown.size(), 2u) << "said once per file";

    readOnly.reset();
    learnReverb(9);
    chooseChannel(7);
    EXPECT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(mappings.loadFileAsString().contains("MidiNumber=\"9\""));
    EXPECT_TRUE(routing.loadFileAsString().contains("\"midiChannel\": 7"));

    // A write that worked: the next failure is said again.
    readOnly = std::make_unique<std::pair<ReadOnlyFolder, ReadOnlyFolder>>(mappings.getParentDirectory(),
                                                                           routing.getParentDirectory());
    learnReverb(10);
    chooseChannel(8);
    boxes.answer(1);
    EXPECT_EQ(boxes.titles(), juce::StringArray({ "MIDI Mappings Not Saved", "MIDI Routing Not Saved",
                                                  "MIDI Mappings Not Saved", "MIDI Routing Not Saved" }));
    readOnly.reset();
}

} // namespace
