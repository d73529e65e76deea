/*
 * Sets a ConsolePresetBridge between a running engine and a board of widgets, and compares both
 * sides after a registration is applied, captured, cancelled or swapped with a page. Many tests
 * set widgets with dontSendNotification, so the engine keeps its old value and a check can tell
 * which side a result came from. A counter in the widgets' change handler shows whether the bridge
 * moved a control along the road meant for the player. The last test adds keyboards, a bank
 * selector and files on disk, and has to pump the message loop for clicks to arrive.
 */
#include "presets/BankSelector.h"
#include "presets/ConsolePresetBridge.h"
#include "presets/PresetKeyboard.h"
#include "controls/ControlIds.h"

#include "MessagePump.h"
#include "PresetPrinting.h"
#include "PresetTestFiles.h"
#include "RecordedBoxes.h"
#include "TableWidgets.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

namespace {

using Engine = CorvantheAudioEngine;
// The console's switches, in the order the fixture holds them.
enum class Toggle { percOn, percVol, percDecay, percHarm, vibUpper, vibLower };
// Indexed by the number of a Toggle, so both lists must keep the same order: Toggle::percHarm is 3
// and finds "percHarm".
const char* const toggleIds[] = { "percOnOff", "percVol", "percDecay", "percHarm", "vibUpper", "vibLower" };

// The console's controls that the bridge reads and moves: a widget for each
// row of the table, at its start. A change of a widget takes the control
// road to the engine, and counts how often it ran.
struct ConsoleWidgets {
    // The handler captures this, and several members refer into widgets, so the object must stay
    // where it was built and not be copied or moved.
    explicit ConsoleWidgets(Engine& engine) : widgets(&engine)
    {
        board.onChange = [this](const ConsoleControl& control, bool received) {
            // Counted before the road runs, so a change counts whatever the road then does with
            // it.
            ++handlerRuns;
            widgets.road.take(control, received);
        };
    }

    // Gives nine values for any manual. Places beyond the manual's own drawbars stay at 8, as they
    // do in a captured preset, so the two arrays can be compared directly: a pedal with bars 3, 8,
    // 7 gives 3, 8, 7 and six times 8.
    std::array<int, 9> drawbarValues(ManualType manual) const
    {
        std::array<int, 9> values { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
        for (int i = 0; i < getNumDrawbars(manual); ++i)
            values[static_cast<size_t>(i)] = static_cast<int>(widgets.drawbar(manual, i).getValue());
        return values;
    }
    // Takes the manual as a number, so tests can write 0 for the upper manual and 2 for the pedal.
    juce::Slider& drawbar(int manual, int index) const { return widgets.drawbar(static_cast<ManualType>(manual), index); }
    juce::Button& toggle(Toggle t) const { return widgets.button(toggleIds[static_cast<int>(t)]); }

    // Has to be declared first: the references below are bound in declaration order and point into
    // it.
    TableWidgets widgets;
    WidgetBoard& board = widgets.board;
    juce::Slider& vibratoType = widgets.slider("vibratoType");
    juce::Slider& reverb = widgets.slider("reverb");
    LeslieSwitch3Way& rotary = widgets.rotary();
    int handlerRuns = 0;
    // Raised by the callback the fixture hands to the bridge, not by the widgets.
    int repaints = 0;
};

// Asks for all nine drawbars even on the pedal, so a test also sees what the engine holds in
// places the console has no widget for. The cast relies on ManualType and Engine::Manual numbering
// the manuals alike.
std::array<float, 9> facadeDrawbars(const Engine& engine, ManualType manual)
{
    std::array<float, 9> values {};
    for (int i = 0; i < 9; ++i)
        values[static_cast<size_t>(i)] = engine.getDrawbar(static_cast<Engine::Manual>(manual), i);
    return values;
}

// Turns drawbar steps into the engine's scale of 0 to 1. Places from count on are expected to hold
// rest, and 0.5 is what the engine reports for a drawbar nobody has set yet.
std::array<float, 9> asFacadeValues(const std::array<int, 9>& drawbars, int count = 9, float rest = 0.5f)
{
    std::array<float, 9> values {};
    // A step is an eighth, so 3 becomes 0.375 and 8 becomes 1. Eighths are exact in a float, which
    // is why the tests can compare with EXPECT_EQ.
    for (int i = 0; i < 9; ++i)
        values[static_cast<size_t>(i)] = i < count ? static_cast<float>(drawbars[static_cast<size_t>(i)]) * 0.125f : rest;
    return values;
}

// A running engine on the test's ALSA file device, and files in its temporary HOME.
class PresetBridge : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on with an engine
    // that did not start.
    void SetUp() override { ASSERT_TRUE(engine.initialize(48000, 256, "")) << "the test output did not start"; }

    // The members are built in this order and destroyed in reverse. The audio device is there
    // before the engine is, and the bridge goes before the console and the engine it works on.
    TestAudioDevice device;
    Engine engine;
    RecordedBoxes boxes;
    ConsoleWidgets console { engine };
    ConsolePresetBridge bridge { &engine, console.board, [this] { ++console.repaints; } };
};

TEST_F(PresetBridge, AppliesDrawbarsWithoutRunningTheControlsHandlers)
{
    PresetData preset;
    preset.name = "Alternate";
    // Neighbouring drawbars differ, so a shift by one place would show.
    preset.drawbars = { 8, 0, 8, 0, 8, 0, 8, 0, 8 };
    bridge.applyPresetToEngine(ManualType::Lower, preset);

    EXPECT_EQ(facadeDrawbars(engine, ManualType::Lower), asFacadeValues(preset.drawbars));
    EXPECT_EQ(console.drawbarValues(ManualType::Lower), preset.drawbars);
    // The upper widgets start at 8 while the engine's upper drawbars start at 0.5. That the two
    // still disagree after the call shows that neither side of the upper manual was written.
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), (std::array<int, 9> { 8, 8, 8, 8, 8, 8, 8, 8, 8 }));
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper)[0], 0.5f) << "the upper manual is not touched";
    EXPECT_EQ(console.handlerRuns, 0);
    // One repaint for the whole preset, not one for each drawbar.
    EXPECT_EQ(console.repaints, 1);

    // The zeros after the third place would read as 0 if they landed in the engine. The check
    // below expects 0.5 there, so just 0.125, 0.25 and 0.375 may arrive.
    preset.drawbars = { 1, 2, 3, 0, 0, 0, 0, 0, 0 };
    bridge.applyPresetToEngine(ManualType::Pedal, preset);
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Pedal), asFacadeValues(preset.drawbars, 3));
}

TEST_F(PresetBridge, PercussionBelongsToTheUpperManual)
{
    // Button and engine start with percussion on and fast decay, the opposite of what the presets
    // below ask for, so both have something to change.
    console.toggle(Toggle::percOn).setToggleState(true, juce::dontSendNotification);
    console.toggle(Toggle::percDecay).setToggleState(true, juce::dontSendNotification);
    engine.setPercussion(true);
    engine.setPercussionDecay(Engine::PercDecay::Fast);

    PresetData on;
    on.name = "Perc";
    // percFast stays false, so the decay must go from Fast to Slow when this is applied to the
    // upper manual.
    on.percOn = on.percSoft = on.perc3rd = true;
    bridge.applyPresetToEngine(ManualType::Lower, on);
    EXPECT_FALSE(console.toggle(Toggle::percVol).getToggleState()) << "the lower manual leaves percussion alone";
    EXPECT_EQ(engine.getPercussionVolume(), Engine::PercVolume::Normal);

    bridge.applyPresetToEngine(ManualType::Upper, on);
    EXPECT_TRUE(engine.getPercussionEnabled());
    EXPECT_EQ(engine.getPercussionVolume(), Engine::PercVolume::Soft);
    EXPECT_EQ(engine.getPercussionDecay(), Engine::PercDecay::Slow);
    EXPECT_EQ(engine.getPercussionHarmonic(), Engine::PercHarm::Third);
    // The volume button is the inverse of percSoft: a soft preset leaves it off. Decay and
    // harmonic are not inverted.
    EXPECT_FALSE(console.toggle(Toggle::percVol).getToggleState()) << "volume on means normal";
    EXPECT_FALSE(console.toggle(Toggle::percDecay).getToggleState());
    EXPECT_TRUE(console.toggle(Toggle::percHarm).getToggleState());

    // A new record has all percussion flags false. Applied in full it would give normal volume and
    // switch the third harmonic off, but with percOn false the bridge may switch off percussion
    // and nothing else.
    PresetData off;
    off.name = "No perc";
    bridge.applyPresetToEngine(ManualType::Upper, off);
    EXPECT_FALSE(engine.getPercussionEnabled());
    EXPECT_FALSE(console.toggle(Toggle::percOn).getToggleState());
    EXPECT_EQ(engine.getPercussionVolume(), Engine::PercVolume::Soft) << "volume, decay and harmonic stay";
    EXPECT_TRUE(console.toggle(Toggle::percHarm).getToggleState());
    EXPECT_EQ(console.handlerRuns, 0);
}

// Modes count V1 to V3 and then C1 to C3, while the selector alternates between V and C. Mode 4 is
// therefore C1, which sits at position 1.
TEST_F(PresetBridge, VibratoModeReachesThePositionItNames)
{
    // Selector positions V1, C1, V2, C2, V3, C3.
    const std::pair<int, int> modeToPosition[] = { { 1, 0 }, { 2, 2 }, { 3, 4 }, { 4, 1 }, { 5, 3 }, { 6, 5 } };
    for (const auto& [mode, position] : modeToPosition) {
        SCOPED_TRACE(mode);
        PresetData preset;
        preset.name = "Vibrato";
        preset.vibratoMode = mode;
        // Set although the preset goes to the lower manual, so that the last check in the loop can
        // show it was ignored.
        preset.vibratoUpper = true;
        bridge.applyPresetToEngine(ManualType::Lower, preset);
        EXPECT_EQ(engine.getVibratoType(), position);
        EXPECT_EQ(console.vibratoType.getValue(), position);
        // Capture maps the position back, so both directions of the mapping are checked against
        // each other.
        EXPECT_EQ(bridge.captureCurrentSettings(ManualType::Lower).vibratoMode, mode);
        EXPECT_FALSE(console.toggle(Toggle::vibUpper).getToggleState()) << "the lower manual sets only its own switch";
    }
    EXPECT_EQ(console.handlerRuns, 0);
}

// The preset carries both switches, but each call takes just the one of its own manual, so it
// needs a second call to switch the lower one on.
TEST_F(PresetBridge, VibratoSwitchesAndModeNone)
{
    PresetData preset;
    preset.name = "Vib";
    preset.vibratoMode = 2;
    preset.vibratoUpper = true;
    preset.vibratoLower = true;
    bridge.applyPresetToEngine(ManualType::Upper, preset);
    EXPECT_TRUE(engine.getVibratoUpper());
    EXPECT_FALSE(engine.getVibratoLower());
    bridge.applyPresetToEngine(ManualType::Lower, preset);
    EXPECT_TRUE(engine.getVibratoLower());
    EXPECT_TRUE(console.toggle(Toggle::vibLower).getToggleState());

    // Mode 0 is no vibrato: both switches off, the selector where it was.
    preset.vibratoMode = 0;
    // Applied through the pedal, which has no vibrato switch here, and with both flags still true
    // in the preset: mode 0 overrules them on both manuals.
    bridge.applyPresetToEngine(ManualType::Pedal, preset);
    EXPECT_FALSE(engine.getVibratoUpper());
    EXPECT_FALSE(engine.getVibratoLower());
    EXPECT_FALSE(console.toggle(Toggle::vibUpper).getToggleState());
    // Position 2 is V2, left there by the calls above.
    EXPECT_EQ(engine.getVibratoType(), 2);
    EXPECT_EQ(console.vibratoType.getValue(), 2);
}

// Rotary speed and reverb are taken from a preset for either manual, unlike percussion. Speeds are
// 0 for stop, 1 for slow and 2 for fast.
TEST_F(PresetBridge, RotaryAndReverbServeTheWholeOrgan)
{
    PresetData preset;
    preset.name = "Fast";
    preset.rotarySpeed = 2;
    bridge.applyPresetToEngine(ManualType::Lower, preset);
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Fast);
    EXPECT_EQ(console.rotary.position, 2);
    // The knob starts at 13 and the engine at 0. A mix of 0 counts as no setting, so neither
    // moves.
    EXPECT_EQ(console.reverb.getValue(), 13) << "a mix of 0 leaves the reverb";
    EXPECT_EQ(engine.getReverb(), 0.0f);

    preset.rotarySpeed = 0;
    preset.reverbMix = 0.1f;
    bridge.applyPresetToEngine(ManualType::Upper, preset);
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Stop);
    EXPECT_EQ(console.rotary.position, 0);
    // The engine takes the mix itself, not the rounded knob. Since the knob stood at 13 before the
    // call too, this is the check that shows the mix arrived.
    EXPECT_FLOAT_EQ(engine.getReverb(), 0.1f);
    EXPECT_EQ(console.reverb.getValue(), 13) << "12.7 on a knob of whole steps";
}

TEST_F(PresetBridge, CaptureReadsTheControls)
{
    // All controls are set silently, so the engine knows none of these values and a correct
    // capture can only have read the widgets.
    console.drawbar(2, 0).setValue(3, juce::dontSendNotification);
    console.drawbar(2, 2).setValue(7, juce::dontSendNotification);
    console.toggle(Toggle::percOn).setToggleState(true, juce::dontSendNotification);
    console.toggle(Toggle::vibLower).setToggleState(true, juce::dontSendNotification);
    console.vibratoType.setValue(3, juce::dontSendNotification);
    console.reverb.setValue(127, juce::dontSendNotification);
    console.rotary.position = LeslieSwitch3Way::Slow;

    const auto pedal = bridge.captureCurrentSettings(ManualType::Pedal);
    EXPECT_EQ(pedal.name, "Custom Pedal");
    EXPECT_EQ(pedal.drawbars, (std::array<int, 9> { 3, 8, 7, 8, 8, 8, 8, 8, 8 }));
    // The percussion button is on, yet a pedal preset records no percussion at all. Even percSoft
    // stays false, although the volume button is off.
    EXPECT_FALSE(pedal.percOn);
    EXPECT_FALSE(pedal.percSoft);
    // Selector position 3 is C2, which is mode 5.
    EXPECT_EQ(pedal.vibratoMode, 5);
    EXPECT_TRUE(pedal.vibratoLower);
    EXPECT_EQ(pedal.rotarySpeed, 1);
    // The knob runs to 127, so 127 / 127 gives a mix of 1.
    EXPECT_EQ(pedal.reverbMix, 1.0f);

    const auto upperPreset = bridge.captureCurrentSettings(ManualType::Upper);
    EXPECT_EQ(upperPreset.name, "Custom Upper");
    EXPECT_TRUE(upperPreset.percOn);
    EXPECT_TRUE(upperPreset.percSoft) << "the volume button is off";
    EXPECT_FALSE(upperPreset.percFast);
}

TEST_F(PresetBridge, CancelPushesTheManualsDrawbarsIn)
{
    PresetData preset;
    preset.name = "Open";
    // Every drawbar is first closed, because the widgets start at 8 and a cancel that did nothing
    // would otherwise pass on the console side.
    preset.drawbars = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    bridge.applyPresetToEngine(ManualType::Upper, preset);
    bridge.cancelDrawbars(ManualType::Upper);
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper), asFacadeValues({ 8, 8, 8, 8, 8, 8, 8, 8, 8 }));
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), (std::array<int, 9> { 8, 8, 8, 8, 8, 8, 8, 8, 8 }));
    EXPECT_EQ(console.handlerRuns, 0);
}

// With the engine stopped, applying and cancelling change neither side, so the console does not
// show a registration the engine never took.
TEST_F(PresetBridge, StoppedEngineTakesNoRegistration)
{
    engine.stop();
    PresetData preset;
    preset.name = "Open";
    preset.drawbars = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    preset.rotarySpeed = 2;
    bridge.applyPresetToEngine(ManualType::Upper, preset);
    bridge.cancelDrawbars(ManualType::Upper);
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), (std::array<int, 9> { 8, 8, 8, 8, 8, 8, 8, 8, 8 }));
    EXPECT_EQ(console.rotary.position, 0);
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Slow);
    // A preset that got through would leave 0 here and a cancel would leave 1, so 0.5 rules out
    // both.
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper)[0], 0.5f);
    EXPECT_EQ(bridge.captureCurrentSettings(ManualType::Upper).drawbars[0], 8) << "capturing still works";
}

TEST_F(PresetBridge, EachPageKeepsItsDrawbars)
{
    for (int i = 0; i < 9; ++i)
        console.drawbar(0, i).setValue(i % 9, juce::dontSendNotification);
    console.toggle(Toggle::percOn).setToggleState(true, juce::dontSendNotification);
    const auto pageA = bridge.captureCurrentSettings(ManualType::Upper);

    // The second argument is the page being left, 0 for A. Its captured registration is filed
    // under that number, and then the other page's drawbars are put in.
    bridge.handlePageSwitch(ManualType::Upper, 0, pageA);
    EXPECT_EQ(bridge.pageConfigs[0][0], pageA);
    EXPECT_EQ(bridge.pageConfigs[0][1].name, "Page B");
    EXPECT_EQ(bridge.pageConfigs[1][0].name, "Page A");
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), (std::array<int, 9> { 8, 8, 8, 8, 8, 8, 8, 8, 8 }))
        << "the first visit to page B puts every drawbar in";
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper), asFacadeValues({ 8, 8, 8, 8, 8, 8, 8, 8, 8 }));
    EXPECT_TRUE(console.toggle(Toggle::percOn).getToggleState()) << "only the drawbars change with the page";

    // One changed bar sets page B apart from its default before it is left.
    console.drawbar(0, 4).setValue(2, juce::dontSendNotification);
    const auto pageB = bridge.captureCurrentSettings(ManualType::Upper);
    // The engine stops: the page's registration is still kept.
    engine.stop();
    // Unlike applying a preset, a page switch still moves the widgets when the engine is stopped.
    // The engine keeps the full drawbars from the first visit to page B.
    bridge.handlePageSwitch(ManualType::Upper, 1, pageB);
    EXPECT_EQ(bridge.pageConfigs[0][1], pageB);
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), pageA.drawbars);
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper), asFacadeValues({ 8, 8, 8, 8, 8, 8, 8, 8, 8 }))
        << "nothing reaches a stopped engine";

    bridge.handlePageSwitch(ManualType::Pedal, 0, pageA);
    EXPECT_EQ(bridge.pageConfigs[0][1], pageB) << "the pedal keeps no pages";
    EXPECT_EQ(console.handlerRuns, 0);
}

// The whole road of a registration: recalled, changed, stored with SET,
// and recalled again after a bank change, through real keyboards, files and engine.
TEST_F(PresetBridge, SetStoresTheRegistrationAndTheBankGivesItBack)
{
    PresetData stored;
    stored.name = "Ballad";
    stored.drawbars = { 8, 8, 6, 0, 0, 0, 0, 0, 0 };
    stored.rotarySpeed = 1;
    PresetFiles::Slots bankA;
    bankA[0] = stored;
    // The file has to exist before the keyboards are made, because a keyboard reads its banks when
    // it is constructed.
    writeText(PresetFiles::getBankFile(ManualType::Upper, 0),
              juce::JSON::toString(PresetFiles::makeBankFile(ManualType::Upper, 0, bankA), true, 15));

    PresetKeyboard upper(ManualType::Upper);
    PresetKeyboard lower(ManualType::Lower);
    juce::TextButton setButton("SET");
    // The button must hold its state after a click: on means save mode, and the bridge switches it
    // off again once a key has ended that mode.
    setButton.setClickingTogglesState(true);
    bridge.connect(&upper, &lower, setButton);
    BankSelector selector(&upper, &lower);
    pumpMessages();

    upper.handleKeyPress(1);
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), stored.drawbars);
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper), asFacadeValues(stored.drawbars));

    // The player changes the registration on the console.
    const std::array<int, 9> played { 0, 0, 8, 8, 0, 8, 8, 8, 3 };
    // The drawbars are moved with notification, as a player would, so the engine follows and the
    // handler count rises. The other controls below are set silently, so their values can reach
    // the engine only through the stored preset.
    for (int i = 0; i < 9; ++i)
        console.drawbar(0, i).setValue(played[static_cast<size_t>(i)], juce::sendNotificationSync);
    console.toggle(Toggle::percOn).setToggleState(true, juce::dontSendNotification);
    console.toggle(Toggle::percVol).setToggleState(false, juce::dontSendNotification);  // soft
    console.toggle(Toggle::percDecay).setToggleState(true, juce::dontSendNotification);
    console.toggle(Toggle::percHarm).setToggleState(true, juce::dontSendNotification);
    console.toggle(Toggle::vibUpper).setToggleState(true, juce::dontSendNotification);
    console.vibratoType.setValue(3, juce::dontSendNotification);  // C2
    console.rotary.position = LeslieSwitch3Way::Fast;
    console.reverb.setValue(64, juce::dontSendNotification);

    // triggerClick posts a message instead of clicking at once, so save mode begins only after the
    // pump.
    setButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE(upper.saveMode);
    EXPECT_TRUE(lower.saveMode);
    upper.handleKeyPress(3);
    EXPECT_FALSE(setButton.getToggleState());
    EXPECT_FALSE(upper.saveMode);
    EXPECT_FALSE(lower.saveMode) << "save mode ends on both keyboards";
    ASSERT_FALSE(boxes.shown.empty());
    EXPECT_EQ(boxes.shown.back().box.message, "Drawbar settings saved to Preset 3 (Bank A)");

    // Key 3 is slot 3, at index 2.
    const auto onDisk = readBankFromDisk(ManualType::Upper, 0)[2];
    EXPECT_EQ(onDisk.name, "Preset 3");
    EXPECT_EQ(onDisk.drawbars, played);
    EXPECT_TRUE(onDisk.percOn && onDisk.percSoft && onDisk.percFast && onDisk.perc3rd && onDisk.vibratoUpper);
    EXPECT_EQ(onDisk.vibratoMode, 5);
    EXPECT_EQ(onDisk.rotarySpeed, 2);
    EXPECT_FLOAT_EQ(onDisk.reverbMix, 64.0f / 127.0f);
    EXPECT_EQ(readBankFromDisk(ManualType::Upper, 0)[0], stored) << "the other slots stay";

    // Elsewhere, then bank B and back to A.
    upper.handleKeyPress(1);
    // Moves console and engine away from what slot 3 holds, so the final recall has to bring
    // percussion and vibrato back itself.
    console.toggle(Toggle::percOn).setToggleState(false, juce::dontSendNotification);
    console.vibratoType.setValue(0, juce::dontSendNotification);
    engine.setVibratoType(0);
    engine.setPercussion(false);
    // The selector's ids are one above the bank index: 2 is bank B and 1 is bank A.
    selector.setSelectedId(2, juce::sendNotificationSync);
    upper.handleKeyPress(3);
    EXPECT_EQ(console.drawbarValues(ManualType::Upper), (std::array<int, 9> { 8, 8, 8, 8, 8, 8, 8, 8, 8 }))
        << "bank B slot 3 is empty: it cancels";
    selector.setSelectedId(1, juce::sendNotificationSync);
    // Taken here because the drawbars moved earlier have already raised the count. The recall
    // itself must add nothing to it.
    const int handlerRunsBefore = console.handlerRuns;
    upper.handleKeyPress(3);

    EXPECT_EQ(console.drawbarValues(ManualType::Upper), played);
    EXPECT_EQ(facadeDrawbars(engine, ManualType::Upper), asFacadeValues(played));
    EXPECT_TRUE(engine.getPercussionEnabled());
    EXPECT_EQ(engine.getPercussionVolume(), Engine::PercVolume::Soft);
    EXPECT_EQ(engine.getPercussionDecay(), Engine::PercDecay::Fast);
    EXPECT_EQ(engine.getPercussionHarmonic(), Engine::PercHarm::Third);
    EXPECT_TRUE(engine.getVibratoUpper());
    EXPECT_EQ(engine.getVibratoType(), 3) << "C2 is position 3";
    EXPECT_EQ(console.vibratoType.getValue(), 3);
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Fast);
    EXPECT_EQ(console.rotary.position, 2);
    EXPECT_FLOAT_EQ(engine.getReverb(), 64.0f / 127.0f);
    EXPECT_EQ(console.reverb.getValue(), 64);
    EXPECT_EQ(console.handlerRuns, handlerRunsBefore);
    EXPECT_EQ(bridge.captureCurrentSettings(ManualType::Upper).vibratoMode, 5);
}

} // namespace
