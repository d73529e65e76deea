// The .cvn snapshot and the resynchronisation after an audio restart.
#include "ConsoleRig.h"
#include "ConsoleSnapshot.h"
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "LoadingOverlay.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "RingWords.h"
#include "midi/UIKeyboardNoteHandler.h"

#include "engine_host/engine_instance.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Engine = CorvantheAudioEngine;

// Gives the slider behind a control id. The cast result is dereferenced without a check, so the id
// must belong to a control that exists and really is a slider.
juce::Slider& slider(CorvantheUIComponent& c, const char* id)
{
    return *dynamic_cast<juce::Slider*>(c.getWidgets().findControl(id)->widget);
}
// Same rule as for slider(): the id must name a control whose widget is a button.
juce::Button& button(CorvantheUIComponent& c, const char* id)
{
    return *dynamic_cast<juce::Button*>(c.getWidgets().findControl(id)->widget);
}

// Every control the snapshot keeps, as one comparable list.
std::vector<double> registration(CorvantheUIComponent& c)
{
    std::vector<double> values;
    for (const auto& control : c.getWidgets().getControls()) {
        if (control.snapshotGroup == nullptr)
            continue;
        // The cast decides the kind of control: sliders give their value and buttons 0 or 1. A
        // widget that is neither is taken to be the rotary switch, which gives its enum value. Two
        // lists compare equal only if both consoles hold their controls in the same order.
        if (auto* s = dynamic_cast<juce::Slider*>(control.widget))
            values.push_back(s->getValue());
        else if (auto* b = dynamic_cast<juce::Button*>(control.widget))
            values.push_back(b->getToggleState() ? 1 : 0);
        else
            values.push_back(c.getLeslieSwitch().position);
    }
    return values;
}

// A console with no engine, so these tests see only controls, files and message boxes. Member
// order matters: the temporary home and the clock are built before the console that uses them, and
// outlive it.
class Snapshot : public testing::Test {
protected:
    TempHome home;
    RecordedBoxes boxes;
    ManualScheduler clock;
    CorvantheUIComponent console { nullptr, clock };
    juce::File documents { juce::File(home.home()).getChildFile("Documents") };

    void SetUp() override
    {
        // Runs whatever the console posted while it was being built, so that it cannot land later
        // in the middle of a test.
        pumpMessages();
        documents.createDirectory();
    }
};

TEST_F(Snapshot, SavedRegistrationLoadsBackIntoAFreshConsole)
{
    // Gives the nine upper drawbars the values 0 to 8, each once, so a swapped or shifted drawbar
    // shows up in the comparison.
    for (int i = 0; i < 9; ++i)
        console.getDrawbar(0, i).setValue(i % 9, juce::sendNotificationSync);
    console.getDrawbar(1, 4).setValue(2, juce::sendNotificationSync);
    console.getDrawbar(2, 1).setValue(5, juce::sendNotificationSync);
    // The buttons change state without telling their handlers. The snapshot reads the widgets, so
    // the state alone is enough here.
    button(console, "percOnOff").setToggleState(true, juce::dontSendNotification);
    button(console, "percHarm").setToggleState(true, juce::dontSendNotification);
    button(console, "vibLower").setToggleState(true, juce::dontSendNotification);
    slider(console, "vibratoType").setValue(4, juce::sendNotificationSync);
    slider(console, "keyclick").setValue(12, juce::sendNotificationSync);
    slider(console, "reverb").setValue(99, juce::sendNotificationSync);
    slider(console, "expression").setValue(30, juce::sendNotificationSync);
    console.getLeslieSwitch().position = LeslieSwitch3Way::Fast;

    const auto file = documents.getChildFile("gospel.cvn");
    ASSERT_TRUE(ConsoleSnapshot::save(file, console.getWidgets()));
    const auto text = file.loadFileAsString();
    // The declaration is followed by a space, not a line break, and the whole file stays on one
    // line. The check stops at the opening quote of the date because what follows varies.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <CorvantheConfiguration version=\"1.0\" date=\""));
    EXPECT_FALSE(text.containsChar('\n'));

    CorvantheUIComponent fresh(nullptr, clock);
    pumpMessages();
    // The two consoles must differ before the load, or the equality below would hold even if load
    // did nothing.
    EXPECT_NE(registration(fresh), registration(console));
    ASSERT_TRUE(ConsoleSnapshot::load(file, fresh.getWidgets(), nullptr));
    pumpMessages();
    EXPECT_EQ(registration(fresh), registration(console));
}

// Load succeeds on a file full of odd values and deals with each one on its own: numbers outside
// the range go to the nearest end, unreadable ones to the control's fallback.
TEST_F(Snapshot, HostileValuesAreClampedOrIgnored)
{
    const auto file = documents.getChildFile("odd.cvn");
    // Drawbar9 lies past the nine upper drawbars, numbered 0 to 8, and must not disturb the load.
    // Drawbar4 is left out on purpose, to tell a missing element from a missing attribute.
    file.replaceWithText(R"(<CorvantheConfiguration><UpperDrawbars><Drawbar0 value="nan"/><Drawbar1 value="1e300"/>
        <Drawbar2 value="-5"/><Drawbar3/><Drawbar9 value="1"/></UpperDrawbars>
        <Vibrato type="99999999999"/><Knobs keyclick="inf" reverb="-5" expression="1e300"/><Leslie position="1.9"/>
        </CorvantheConfiguration>)");
    // Both drawbars start at 3, away from the fallback of 8. Drawbar 0 moving to 8 proves that it
    // was written, and drawbar 4 staying at 3 proves that it was not.
    console.getDrawbar(0, 0).setValue(3, juce::sendNotificationSync);
    console.getDrawbar(0, 4).setValue(3, juce::sendNotificationSync);
    ASSERT_TRUE(ConsoleSnapshot::load(file, console.getWidgets(), nullptr));
    pumpMessages();
    EXPECT_EQ(console.getDrawbar(0, 0).getValue(), 8) << "not a number: as if absent";
    EXPECT_EQ(console.getDrawbar(0, 1).getValue(), 8);
    EXPECT_EQ(console.getDrawbar(0, 2).getValue(), 0);
    EXPECT_EQ(console.getDrawbar(0, 3).getValue(), 8) << "no value attribute";
    EXPECT_EQ(console.getDrawbar(0, 4).getValue(), 3) << "no element: left alone";
    // 99999999999 is too big for 32 bits but fits in 64, so it is still a number and is clamped to
    // the last selector position, 5.
    EXPECT_EQ(slider(console, "vibratoType").getValue(), 5);
    // Infinity does not count as a very large number: keyclick ends at 0, while the finite 1e300
    // takes expression to its top, 127.
    EXPECT_EQ(slider(console, "keyclick").getValue(), 0);
    EXPECT_EQ(slider(console, "reverb").getValue(), 0);
    EXPECT_EQ(slider(console, "expression").getValue(), 127);
    // A position of 1.9 gives the same result as a stored 1, which means Stop.
    EXPECT_EQ(console.getLeslieSwitch().position, LeslieSwitch3Way::Stop);
}

// Digits past the 64-bit range are no position at all: they give the value of
// a missing attribute, never one wrapped into range.
TEST_F(Snapshot, IntegersBeyondSixtyFourBitsReadAsMissing)
{
    struct Case {
        const char* xml;
        double vibratoType;
        LeslieSwitch3Way::Position rotary;
    };
    // The first two rows are chosen so that wrapping would give a believable position.
    // 18446744073709551619 is 2^64 + 3 and would wrap to 3, and -18446744073709551612 would wrap
    // to 4. The rotary numbers are 2^64 and 2 * 2^64 + 2, which would wrap to 0 (Slow) and 2
    // (Fast). The last row holds ordinary numbers and shows that the same path still reads them.
    const Case cases[] = {
        { R"(<Vibrato type="18446744073709551619"/><Leslie position="18446744073709551616"/>)", 0, LeslieSwitch3Way::Stop },
        { R"(<Vibrato type="-18446744073709551612"/><Leslie position="36893488147419103234"/>)", 0, LeslieSwitch3Way::Stop },
        { R"(<Vibrato type="4"/><Leslie position="0"/>)", 4, LeslieSwitch3Way::Slow },
    };
    const auto file = documents.getChildFile("wrapped.cvn");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // Neither 2 nor Fast is expected by any row, so a load that leaves the controls alone
        // fails the checks.
        slider(console, "vibratoType").setValue(2, juce::sendNotificationSync);
        console.getLeslieSwitch().position = LeslieSwitch3Way::Fast;
        file.replaceWithText(juce::String("<CorvantheConfiguration>") + c.xml + "</CorvantheConfiguration>");
        ASSERT_TRUE(ConsoleSnapshot::load(file, console.getWidgets(), nullptr));
        pumpMessages();
        EXPECT_EQ(slider(console, "vibratoType").getValue(), c.vibratoType);
        EXPECT_EQ(console.getLeslieSwitch().position, c.rotary);
    }
}

TEST_F(Snapshot, RotarySwitchPositionsAsStored)
{
    // The numbers in the file are not the enum's values: a stored 0 means Slow, while enum value 0
    // is Stop. Reading or writing the enum value directly would mix these two up. A number outside
    // 0 to 2, or no number, gives Stop.
    const std::pair<const char*, LeslieSwitch3Way::Position> cases[] = {
        { "<Leslie position=\"0\"/>", LeslieSwitch3Way::Slow }, { "<Leslie position=\"2\"/>", LeslieSwitch3Way::Fast },
        { "<Leslie position=\"1\"/>", LeslieSwitch3Way::Stop }, { "<Leslie position=\"3\"/>", LeslieSwitch3Way::Stop },
        { "<Leslie/>", LeslieSwitch3Way::Stop },
    };
    const auto file = documents.getChildFile("rotary.cvn");
    for (const auto& [xml, position] : cases) {
        SCOPED_TRACE(xml);
        // Starts from a position other than the expected one, so that the load has to move the
        // switch.
        console.getLeslieSwitch().position = LeslieSwitch3Way::Slow == position ? LeslieSwitch3Way::Fast : LeslieSwitch3Way::Slow;
        file.replaceWithText(juce::String("<CorvantheConfiguration>") + xml + "</CorvantheConfiguration>");
        ASSERT_TRUE(ConsoleSnapshot::load(file, console.getWidgets(), nullptr));
        EXPECT_EQ(console.getLeslieSwitch().position, position);
    }
    // The writing side uses the same numbering, so Stop goes out as 1.
    console.getLeslieSwitch().position = LeslieSwitch3Way::Stop;
    ASSERT_TRUE(ConsoleSnapshot::save(file, console.getWidgets()));
    EXPECT_TRUE(file.loadFileAsString().contains("<Leslie position=\"1\"/>"));
}

TEST_F(Snapshot, UnusableFilesChangeNothing)
{
    const auto huge = documents.getChildFile("huge.cvn");
    huge.create();
    // Stretches the empty file to 100 MiB without writing any data. The file has to exist first,
    // because truncate does not create it.
    ASSERT_EQ(::truncate(huge.getFullPathName().toRawUTF8(), 100 << 20), 0);
    const auto foreign = documents.getChildFile("foreign.cvn");
    // Well-formed, with a drawbar element that would pull drawbar 0 down to 0 if load did not look
    // at the root element's name.
    foreign.replaceWithText("<Other><UpperDrawbars><Drawbar0 value=\"0\"/></UpperDrawbars></Other>");
    const auto text = documents.getChildFile("text.cvn");
    text.replaceWithText("drawbars=0");
    const auto before = registration(console);
    // The list ends with a file that does not exist and with the directory itself. In every case
    // load must return false before it has moved a control, so a half-applied registration is
    // ruled out too.
    for (const auto& file : { huge, foreign, text, documents.getChildFile("missing.cvn"), documents }) {
        SCOPED_TRACE(file.getFileName());
        EXPECT_FALSE(ConsoleSnapshot::load(file, console.getWidgets(), nullptr));
        pumpMessages();
        EXPECT_EQ(registration(console), before);
    }
    boxes.clear();
    // Goes through the console's own handler, which turns the false from load into one message
    // box. The text gives the bare file name, not the full path.
    console.loadConfigurationChosen(foreign);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Load Failed");
    EXPECT_EQ(boxes.shown[0].box.message, "Failed to load configuration from:\nforeign.cvn");
}

TEST_F(Snapshot, ChangedExtensionAsksBeforeReplacingAnotherFile)
{
    struct Case {
        const char* chosen;
        const char* saved;
    };
    // Only the part after the last dot is replaced, so x.tar.gz keeps its .tar. A capital .CVN
    // becomes lower case, and a name without a dot gets the extension added.
    const Case names[] = { { "x.xml", "x.cvn" }, { "x.CVN", "x.cvn" }, { "noext", "noext.cvn" }, { "x.tar.gz", "x.tar.cvn" } };
    for (const auto& n : names)
        EXPECT_EQ(ConsoleSnapshot::withExtension(documents.getChildFile(n.chosen)).getFileName(), n.saved);

    const auto existing = documents.getChildFile("live.cvn");
    existing.replaceWithText("the user's earlier snapshot");
    // The name picked is live.xml but the file written would be live.cvn, which already exists.
    // The console therefore has to ask about the changed name itself.
    console.saveConfigurationChosen(documents.getChildFile("live.xml"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.buttons, juce::StringArray({ "Replace", "Cancel" }));
    // Answer 0 is Cancel and answer 1 is Replace, although Replace comes first in the button list.
    // After Cancel the file is untouched and no further box follows.
    boxes.answer(0);
    EXPECT_EQ(existing.loadFileAsString(), "the user's earlier snapshot");
    EXPECT_EQ(boxes.shown.size(), 1u);

    console.saveConfigurationChosen(documents.getChildFile("live.xml"));
    boxes.answer(1);
    EXPECT_TRUE(existing.loadFileAsString().startsWith("<?xml"));
    // Answered boxes stay in the list: the two questions and then the notice of success make
    // three.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[2].box.title, "Configuration Saved");
    EXPECT_EQ(boxes.shown[2].box.message, "Configuration saved successfully to:\nlive.cvn");

    boxes.clear();
    // The folder does not exist, so writing fails. There is no file to replace either, so the
    // failure is the only box.
    console.saveConfigurationChosen(juce::File(home.home()).getChildFile("absent/x.cvn"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Save Failed");
}

// The same load with a real engine behind the console, for what reaches the engine as well as what
// moves on screen.
class SnapshotEngine : public testing::Test, protected ConsoleRig {
protected:
    // Wraps the given elements in the root element that load requires and writes them into the
    // rig's temporary home.
    juce::File write(const char* controls) const
    {
        return juce::File(device.home().tree().write(
            "s.cvn", std::string("<CorvantheConfiguration>") + controls + "</CorvantheConfiguration>"));
    }
};

TEST_F(SnapshotEngine, LoadingWhileStoppedMovesControlsAndSendsNothing)
{
    engine.stop();
    auto& console = open(StartUp::pending);
    // Empties the ring of what start-up queued. With the engine stopped nothing else takes words
    // out, so an empty ring at the end speaks for the load alone.
    drainRing(engine.getEngineHandle());
    const auto file = write("<UpperDrawbars><Drawbar0 value=\"2\"/></UpperDrawbars><Vibrato type=\"3\"/>"
                            "<Percussion onOff=\"1\"/><Leslie position=\"2\"/>");
    ASSERT_TRUE(ConsoleSnapshot::load(file, console.getWidgets(), &engine));
    pumpMessages();
    EXPECT_EQ(console.getDrawbar(0, 0).getValue(), 2);
    EXPECT_EQ(console.getLeslieSwitch().position, LeslieSwitch3Way::Fast);
    EXPECT_TRUE(drainRing(engine.getEngineHandle()).empty());
}

// Switches move without their handlers, so only the load itself sends them.
TEST_F(SnapshotEngine, LoadingWhileRunningSendsEveryControlItHolds)
{
    auto& console = open(StartUp::pending);
    // Percussion must be off beforehand, or finding it on after the load would prove nothing.
    ASSERT_FALSE(engine.getPercussionEnabled());
    const auto file = write("<Vibrato type=\"3\"/><Percussion onOff=\"1\" harmonic=\"1\"/><Knobs reverb=\"64\"/>"
                            "<Leslie position=\"2\"/>");
    ASSERT_TRUE(ConsoleSnapshot::load(file, console.getWidgets(), &engine));
    // The message loop is not run between the load and these checks, so the values must be set by
    // the time load returns.
    EXPECT_TRUE(engine.getPercussionEnabled());
    EXPECT_EQ(engine.getPercussionHarmonic(), Engine::PercHarm::Third);
    EXPECT_EQ(engine.getVibratoType(), 3);
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Fast);
    EXPECT_NEAR(engine.getReverb(), 64 / 127.0f, 1e-6f);
}

struct ResyncStep {
    int atMs;
    const char* status;
    float progress;
    bool visible;
};

TEST(Resynchronisation, OverlayStepsAndEveryControlSentAgain)
{
    ConsoleRig rig;
    auto& console = rig.open();
    auto& engine = rig.engine;
    auto& clock = rig.clock;
    slider(console, "vibratoType").setValue(3, juce::sendNotificationSync);
    slider(console, "expression").setValue(127, juce::sendNotificationSync);
    // Assigned without calling the switch's handler, so this move sends nothing itself. The word
    // for fast that is looked for below has to come from the resynchronisation.
    console.getLeslieSwitch().position = LeslieSwitch3Way::Fast;
    console.getDrawbar(1, 3).setValue(2, juce::sendNotificationSync);
    // Keys lit before the restart, one by the mouse and one by MIDI: the
    // restarted engine holds neither, so neither may stay lit.
    console.getKeyboardState(0).noteOn(1, 60, 0.8f);
    console.getKeyboardState(1).noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 64, 0.8f);

    // A restarted engine whose stream the test holds, so the resent words stay in its ring.
    ASSERT_TRUE(engine.restart(48000, 256, {}));
    engine.stop();
    auto* e = engine.getEngineHandle();
    // Removes the words left from the restart, so that whatever is collected later was sent by the
    // console.
    drainRing(e);
    e->running = true;  // what the console asks; no callback takes the ring's words

    const auto start = clock.getMillisecondCounter();
    console.onAudioRestarted();
    // The keys go dark at once, before any timed step. The mask 0xffff covers all 16 channels,
    // because the key lit by MIDI sits on the display-only channel.
    EXPECT_FALSE(console.getKeyboardState(0).isNoteOnForChannels(0xffff, 60));
    EXPECT_FALSE(console.getKeyboardState(1).isNoteOnForChannels(0xffff, 64));
    auto& overlay = *console.getLoadingOverlay();
    EXPECT_EQ(overlay.title, "Synchronizing...");
    // Times count from onAudioRestarted. At 4100 the overlay is only hidden: its last text and
    // progress stay as they were.
    const ResyncStep steps[] = {
        { 0, "Waiting for audio engine...", 0.1f, true }, { 600, "Initializing DSP...", 0.3f, true },
        { 1600, "Sending drawbar values...", 0.5f, true }, { 2600, "Sending control values...", 0.7f, true },
        { 3600, "Finalizing...", 0.9f, true },            { 4100, "Finalizing...", 0.9f, false },
    };
    std::vector<uint32_t> words;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.atMs);
        clock.advanceTo(start + static_cast<juce::uint32>(step.atMs));
        EXPECT_EQ(overlay.status, step.status);
        EXPECT_FLOAT_EQ(overlay.progress, step.progress);
        EXPECT_EQ(overlay.isVisible(), step.visible);
        // Emptying the ring at each step ties the words to the step that sent them, and the list
        // gathers them all for the checks after the loop.
        const auto sent = drainRing(e);
        words.insert(words.end(), sent.begin(), sent.end());
        // The ring was already emptied at 0 ms, so this shows that nothing was sent up to and
        // including the DSP step. Drawbars and controls come later.
        if (step.atMs == 600) {
            EXPECT_TRUE(sent.empty());
        }
    }
    e->running = false;
    // A word holds the message kind in its lowest byte, then channel, controller and value, one
    // byte each. Channels count from 0 here, so the lower manual is 1. Lower drawbar 3 at value 31
    // is 0x1F4901B0.
    const auto has = [&words](int channel, int controller, int value) {
        return std::find(words.begin(), words.end(), static_cast<uint32_t>(0xB0 | channel << 8 | controller << 16 | value << 24))
               != words.end();
    };
    // Drawbar 3 is controller 70 + 3, and 2 / 8 * 127 = 31.75 is cut to 31.
    EXPECT_TRUE(has(1, 73, 31)) << "lower 4' at 2 of 8";
    // Selector position 3 travels as 23 * 3 + 11 = 80. The top position, 5, gives 126 and still
    // fits in seven bits.
    EXPECT_TRUE(has(0, 92, 23 * 3 + 11)) << "the selector's position itself";
    EXPECT_TRUE(has(0, 1, 127)) << "rotary fast";
    EXPECT_TRUE(has(0, 11, 127)) << "expression";
    EXPECT_EQ(engine.getVibratoType(), 3);
}

// The remaining steps stay scheduled when the console goes away, and must not touch it or the
// engine afterwards.
TEST(Resynchronisation, ConsoleGoneBeforeTheStepsSendsNothing)
{
    ConsoleRig rig(ConsoleRig::Stream::stopped);
    rig.open();
    rig.engine.getEngineHandle()->running = true;
    rig.console->onAudioRestarted();
    // 1000 ms lies between the step at 600 and the drawbar step at 1600, so the console is
    // destroyed before anything has been sent. The 4000 ms that follow pass every remaining step.
    rig.clock.advance(1000);
    drainRing(rig.engine.getEngineHandle());
    rig.console.reset();
    rig.clock.advance(4000);
    rig.engine.getEngineHandle()->running = false;
    EXPECT_TRUE(drainRing(rig.engine.getEngineHandle()).empty());
}

} // namespace
