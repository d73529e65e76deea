// The console's remote side with real JUCE controls, the real engine on the
// test audio device and the real server, driven by phones on 127.0.0.1.
#include "RemoteTestClient.h"

#include "LeslieSwitch3Way.h"
#include "MessagePump.h"
#include "TableWidgets.h"
#include "TestAudioDevice.h"
#include "remote/QRCodeDialog.h"
#include "controls/ControlIds.h"
#include "remote/RemoteConsole.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <map>
#include <tuple>

using corvanthe::RemoteConsole;
using Engine = CorvantheAudioEngine;

namespace {

const std::string heartbeat = "{\"type\":\"heartbeat\"}\n";

// Stands in for one preset keyboard and logs the key indexes pressed on it. The console reaches it
// only through access(), so a test can change receive or the note range after the console is built
// and the next command sees the change.
struct PresetKeyboardStandIn {
    bool receive = true;
    // Twelve notes, with key index n standing at noteMin + n: index 4 is note 28, inside the range
    // until a test lowers noteMax to 27.
    int noteMin = 24, noteMax = 35;
    std::vector<int> pressed;
    std::function<void()> onPress;  // sees the console as the key does

    corvanthe::PresetKeyboardAccess access()
    {
        // The lambdas hold this and read the fields at each call, so the object must stay where it
        // is and outlive the console that was given them.
        return { [this] { return receive; }, [this] { return noteMin; }, [this] { return noteMax; },
                 [this](int index) {
                     // The index is logged before onPress runs, so the hook already finds its own
                     // press in the list.
                     pressed.push_back(index);
                     if (onPress)
                         onPress();
                 } };
    }
};

// The console's curve knob is turned fully up (k = 1.5), so a raw value and a
// curved one differ.
constexpr double curveKnob = 127.0;
// The exponent is exp(-1.5), about 0.223, which lifts the middle and leaves the ends at 0 and 1.
// Knob 63 is 0.496 raw but about 0.855 curved, far enough apart to tell which of the two reached
// the engine.
float curve(int knob) { return std::pow(static_cast<float>(knob) / 127.0f, std::exp(-1.5f)); }

// The controls the console would hand over: a widget for each row of the
// table, at its start, and a bank selector. A change of a widget takes the
// control road to the engine.
struct Controls {
    explicit Controls(Engine* engine = nullptr) : widgets(engine)
    {
        // Set silently and before board.onChange is installed below, so the starting positions do
        // not count as reactions.
        expressionCurve.setValue(curveKnob, juce::dontSendNotification);
        // Away from Stop, so that a move to Stop shows.
        rotary.position = LeslieSwitch3Way::Slow;
        bankSelector.addItem("Bank A", 1);
        bankSelector.addItem("Bank B", 2);
        bankSelector.setSelectedId(1, juce::dontSendNotification);
        // Each comparison adds 0 or 1, so the counters tell how often those two controls reported
        // a change. The change then goes on to the road with its received flag untouched. The
        // lambda holds this, so a Controls must not be moved.
        board.onChange = [this](const ConsoleControl& control, bool received) {
            expressionReactions += control.id == "expression";
            firstDrawbarReactions += control.id == "upperDrawbar0";
            widgets.road.take(control, received);
        };
    }

    juce::Slider& drawbar(ManualType manual, int index) const { return widgets.drawbar(manual, index); }

    // Hands out pointers and lambdas into this object rather than copies, so Controls has to
    // outlive the RemoteConsole built from it.
    corvanthe::RemoteControls remoteControls()
    {
        corvanthe::RemoteControls c;
        c.board = &board;
        c.bankSelector = &bankSelector;
        c.upperPresets = upperPresets.access();
        c.lowerPresets = lowerPresets.access();
        return c;
    }

    // Must stay the first member: the references below are bound to widgets inside it, and members
    // are initialised in the order they are declared.
    TableWidgets widgets;
    WidgetBoard& board = widgets.board;
    juce::Button &percOn = widgets.button("percOnOff"), &percVolume = widgets.button("percVol"),
                 &percDecay = widgets.button("percDecay"), &percHarmonic = widgets.button("percHarm"),
                 &vibUpper = widgets.button("vibUpper"), &vibLower = widgets.button("vibLower");
    juce::Slider &vibratoType = widgets.slider("vibratoType"), &expression = widgets.slider("expression"),
                 &expressionCurve = widgets.slider("expressionCurve"), &reverb = widgets.slider("reverb");
    LeslieSwitch3Way& rotary = widgets.rotary();
    juce::ComboBox bankSelector;
    PresetKeyboardStandIn upperPresets, lowerPresets;
    int expressionReactions = 0, firstDrawbarReactions = 0;
};

// A line that is not JSON is reported as a failure with its text, but the test goes on with
// whatever var the parser left.
juce::var parse(const std::string& line)
{
    juce::var v;
    EXPECT_TRUE(juce::JSON::parse(juce::String(line), v).wasOk()) << line;
    return v;
}

// Gives each test an initialised engine, a listening server and a console with its callbacks
// installed. A test usually calls pair(), then readState() to take the state sent on connecting,
// then apply() for its commands.
class RemoteConsoleTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.initialize(48000, 256, "test output"));
        // Port 0 lets the system pick a free port, so the real number is known only after the
        // start and is read back for the phones.
        ASSERT_TRUE(server.start(0));
        port = server.getBoundPort();
        // The console reports each new secret through this hook, which is the only way the tests
        // learn it. It has to be set before the first pairing dialog is shown.
        remote.onSecretChanged = [this](const juce::String& s) { pairingSecret = s.toStdString(); };
        remote.setupCallbacks();
    }

    void TearDown() override
    {
        // The server stops first, so that no phone can bring in new work. The last pump then runs
        // what is still queued while the members it may touch exist.
        server.stop();
        corvanthe::closeQRCodeDialog();
        pumpMessages();
    }

    // Opens the pairing dialog as the console does and pairs a phone with
    // the secret it reported.
    std::unique_ptr<RemoteTestClient> pair()
    {
        // Showing the dialog makes a new secret each time, so a second call of pair() in one test
        // connects with a different code from the first.
        remote.showPairingDialog(nullptr);
        EXPECT_TRUE(corvanthe::isQRCodeDialogOpen());
        EXPECT_EQ(pairingSecret.size(), 8u);
        auto phone = std::make_unique<RemoteTestClient>(port);
        // 3333 is the port the phone states about itself. The indicator later shows this number,
        // not the port of the socket.
        EXPECT_TRUE(phone->send(connectLine(pairingSecret, 3333)));
        EXPECT_EQ(phone->readLine(), R"({"type": "connected", "version": "1.0"})");
        return phone;
    }

    // Reads one full state, nine lines in fixed order: the upper, lower and pedal drawbars,
    // percussion, vibrato, rotary, expression, reverb and preset. Call it once after pair(),
    // because the state sent on connecting would otherwise be taken for the answer to a later
    // request.
    std::vector<juce::var> readState(RemoteTestClient& phone)
    {
        std::vector<juce::var> state;
        for (int i = 0; i < 9; ++i) {
            const auto line = phone.readLine();
            EXPECT_TRUE(line.has_value()) << i;
            // A missing line still takes its place as an empty var, so the result has nine entries
            // and the fixed indexes used by the tests stay valid.
            state.push_back(line ? parse(*line) : juce::var());
        }
        return state;
    }

    // Sends the lines, then asks for the state: its answer comes after every
    // command before it has been applied to the console.
    std::vector<juce::var> apply(RemoteTestClient& phone, const std::string& lines)
    {
        // Each command in lines brings its own newline. An empty string is allowed and just asks
        // for the state.
        EXPECT_TRUE(phone.send(lines + "{\"type\":\"request_state\"}\n"));
        auto state = readState(phone);
        pumpMessages();  // the controls' own reactions
        return state;
    }

    // The order of these members matters: the controls take the engine, the server takes the
    // clock, and the console refers to engine, server, indicator and controls. Declared last of
    // those, the console is also destroyed before them.
    TestAudioDevice device;
    Engine engine;
    Controls controls { &engine };
    // The server reads its time from this clock, so timeouts pass when a test advances it and not
    // by waiting.
    ManualClock clock;
    corvanthe::TCPController server { 0, clock.function() };
    corvanthe::ConnectionIndicator indicator;
    RemoteConsole remote { engine, server, indicator, controls.remoteControls() };
    int port = 0;
    std::string pairingSecret;
};

TEST_F(RemoteConsoleTest, PairingTurnsTheDotGreenClosesTheDialogAndSendsTheControls)
{
    // The controls are set without notification and before any phone is there, so the values read
    // below must come from the controls themselves at the time of pairing.
    controls.percOn.setToggleState(true, juce::dontSendNotification);
    controls.percDecay.setToggleState(true, juce::dontSendNotification);
    controls.rotary.position = LeslieSwitch3Way::Stop;
    controls.drawbar(ManualType::Lower, 3).setValue(2, juce::dontSendNotification);
    controls.drawbar(ManualType::Pedal, 1).setValue(5, juce::dontSendNotification);
    controls.vibLower.setToggleState(true, juce::dontSendNotification);
    controls.vibratoType.setValue(4, juce::dontSendNotification);
    EXPECT_FALSE(indicator.isConnected());

    auto phone = pair();
    const auto state = readState(*phone);
    EXPECT_TRUE(indicator.isConnected());
    // The address comes from the connection and 3333 from the connect line.
    EXPECT_EQ(indicator.getClientInfo(), "127.0.0.1:3333");
    EXPECT_EQ(indicator.getTooltip(), "Connected: 127.0.0.1:3333");
    EXPECT_FALSE(corvanthe::isQRCodeDialogOpen());

    const auto values = [](const juce::var& v) {
        std::vector<int> out;
        for (const auto& x : *v["values"].getArray())
            out.push_back(static_cast<int>(x));
        return out;
    };
    EXPECT_EQ(values(state[0]), std::vector<int>(9, 8));
    EXPECT_EQ(values(state[1]), (std::vector<int> { 8, 8, 8, 2, 8, 8, 8, 8, 8 }));
    // Each row is sent with nine values. The pedals have three drawbars, so 8, 5, 8 is followed by
    // six zeros.
    EXPECT_EQ(values(state[2]), (std::vector<int> { 8, 5, 8, 0, 0, 0, 0, 0, 0 }));
    // Comparing the text and not just the values also fixes the names, the order of the keys and
    // whether a value is a number or a boolean.
    EXPECT_EQ(juce::JSON::toString(state[3], true), R"({"type": "state_percussion", "on": true, "volume": 0, "decay": 1, "harmonic": 0})");
    EXPECT_EQ(juce::JSON::toString(state[4], true), R"({"type": "state_vibrato", "upper": false, "lower": true, "vibratoType": 4})");
    // Stop is sent as speed 0 with the rotary still enabled and the brake off.
    EXPECT_EQ(juce::JSON::toString(state[5], true), R"({"type": "state_leslie", "enable": true, "speed": 0, "brake": false})");
    // The knob starts at 64 and the state carries its raw position, 64/127, not the curved value.
    // The number was parsed as a double, so it is narrowed to float before the exact comparison.
    EXPECT_EQ(static_cast<float>(static_cast<double>(state[6]["expression"])), 64.0f / 127.0f);
    EXPECT_EQ(static_cast<float>(static_cast<double>(state[7]["reverbMix"])), 13.0f / 127.0f);
    EXPECT_EQ(juce::JSON::toString(state[8], true), R"({"type": "state_preset", "bank": 1, "upper": 1, "lower": 1})");
}

TEST_F(RemoteConsoleTest, CommandsMoveTheControlsAndTheEngine)
{
    auto phone = pair();
    readState(*phone);
    // Adds the braces and the newline that ends a command, so several can be joined and sent at
    // once.
    const auto line = [](const std::string& body) { return "{" + body + "}\n"; };

    // Drawbars: held to 0..8; rows and indexes outside the console change nothing.
    apply(*phone, line(R"("type":"drawbar","manual":0,"index":0,"value":3)"));
    EXPECT_EQ(controls.drawbar(ManualType::Upper, 0).getValue(), 3.0);
    // The engine takes a drawbar as a fraction of 8: position 3 becomes 3/8 = 0.375.
    EXPECT_EQ(engine.getDrawbar(Engine::Manual::Upper, 0), 0.375f);
    EXPECT_EQ(controls.firstDrawbarReactions, 1) << "set with notification";
    apply(*phone, line(R"("type":"drawbar","manual":0,"index":0,"value":12)") + line(R"("type":"drawbar","manual":2,"index":2,"value":-4)")
                      + line(R"("type":"drawbar","manual":3,"index":0,"value":1)") + line(R"("type":"drawbar","manual":2,"index":3,"value":1)"));
    // 12 is held to 8, which the engine sees as 1.0, and -4 below is held to 0.
    EXPECT_EQ(controls.drawbar(ManualType::Upper, 0).getValue(), 8.0);
    EXPECT_EQ(engine.getDrawbar(Engine::Manual::Upper, 0), 1.0f);
    EXPECT_EQ(controls.drawbar(ManualType::Pedal, 2).getValue(), 0.0);
    EXPECT_EQ(engine.getDrawbar(Engine::Manual::Pedal, 2), 0.0f);
    // Manual 3 does not exist, and its command with value 1 must not land on the last row: the
    // first pedal drawbar is still at its starting 8.
    EXPECT_EQ(controls.drawbar(ManualType::Pedal, 0).getValue(), 8.0);

    // Switches, without their reactions.
    apply(*phone, line(R"("type":"percussion","param":"decay","value":1)") + line(R"("type":"percussion","param":"on","value":7)")
                      + line(R"("type":"percussion","param":"volume","value":0)") + line(R"("type":"percussion","param":"harmonic","value":0)")
                      + line(R"("type":"vibrato","param":"upper","value":1)") + line(R"("type":"percussion","param":"loud","value":1)"));
    EXPECT_TRUE(controls.percDecay.getToggleState());
    EXPECT_EQ(engine.getPercussionDecay(), Engine::PercDecay::Fast);
    // The command sent 7: a switch value other than 1 can still mean on.
    EXPECT_TRUE(controls.percOn.getToggleState());
    EXPECT_TRUE(engine.getPercussionEnabled());
    // Volume and harmonic were sent as 0, which leaves the button up and selects Soft and Second
    // in the engine.
    EXPECT_FALSE(controls.percVolume.getToggleState());
    EXPECT_EQ(engine.getPercussionVolume(), Engine::PercVolume::Soft);
    EXPECT_EQ(engine.getPercussionHarmonic(), Engine::PercHarm::Second);
    EXPECT_TRUE(controls.vibUpper.getToggleState());
    EXPECT_TRUE(engine.getVibratoUpper());

    // The vibrato selector: the engine takes the position itself.
    for (const auto& [value, position] : std::vector<std::pair<int, int>> { { 9, 5 }, { 3, 3 }, { 3, 3 }, { -2, 0 } }) {
        SCOPED_TRACE(value);
        apply(*phone, line(R"("type":"vibrato","param":"type","value":)" + std::to_string(value)));
        // 9 is held to 5 and -2 to 0. The repeated 3 covers a command that finds the selector
        // already in place: control and engine must both still show 3.
        EXPECT_EQ(controls.vibratoType.getValue(), position);
        EXPECT_EQ(engine.getVibratoType(), position);
    }

    // The rotary switch: 0 stop, 1 slow, anything else fast.
    for (const auto& [value, position] : std::vector<std::pair<int, int>> { { 5, 2 }, { 0, 0 }, { 1, 1 }, { -1, 2 } }) {
        SCOPED_TRACE(value);
        apply(*phone, line(R"("type":"leslie","param":"speed","value":)" + std::to_string(value)));
        // The switch positions and the engine's speeds share the same numbers, so one expected
        // value serves both checks.
        EXPECT_EQ(controls.rotary.position, position);
        EXPECT_EQ(static_cast<int>(engine.getRotarySpeed()), position);
    }
    apply(*phone, line(R"("type":"leslie","param":"brake","value":0)"));
    // The loop ended on -1, which means fast, and a brake command with value 0 leaves the switch
    // there.
    EXPECT_EQ(controls.rotary.position, 2);
}

TEST_F(RemoteConsoleTest, ExpressionTakesOneRoadAndMasterStaysRaw)
{
    auto phone = pair();
    readState(*phone);
    const std::string expression = "{\"type\":\"volume\",\"param\":\"expression\",\"value\":0.5}\n";
    apply(*phone, expression);
    // 0.5 * 127 is 63.5, and the knob lands on 63, not 64.
    EXPECT_EQ(controls.expression.getValue(), 63.0);
    EXPECT_EQ(controls.expressionReactions, 1);
    // Getting curve(63), about 0.855, and not 0.5 shows that the value reached the engine by way
    // of the knob and its curve.
    EXPECT_EQ(engine.getExpression(), curve(63));
    // Again: the knob does not move, and the engine stays where the knob put it.
    apply(*phone, expression);
    EXPECT_EQ(controls.expressionReactions, 1);
    // A knob that does not move sends no change, so a raw 0.5 written straight to the engine would
    // stay there uncorrected. This check would catch that.
    EXPECT_EQ(engine.getExpression(), curve(63));

    apply(*phone, "{\"type\":\"volume\",\"param\":\"master\",\"value\":0.25}\n");
    // Master goes to the engine without the curve and without moving the expression knob, which
    // stays at 63 below.
    EXPECT_EQ(engine.getExpression(), 0.25f);
    EXPECT_EQ(controls.expression.getValue(), 63.0);
    apply(*phone, "{\"type\":\"volume\",\"param\":\"swell\",\"value\":1e300}\n{\"type\":\"volume\",\"param\":\"gain\",\"value\":0.1}\n");
    // Swell also acts on the engine directly, and 1e300, far beyond the range of a float, is held
    // to 1. The gain command came after it, so 0.1 here would mean that an unknown name had been
    // accepted.
    EXPECT_EQ(engine.getExpression(), 1.0f);

    const auto state = apply(*phone, "{\"type\":\"effect\",\"effect\":\"reverb\",\"param\":\"mix\",\"value\":0.5}\n"
                                     "{\"type\":\"effect\",\"effect\":\"overdrive\",\"param\":\"amount\",\"value\":0.7}\n"
                                     "{\"type\":\"effect\",\"effect\":\"reverb\",\"param\":\"enable\",\"value\":0}\n");
    // The mix of 0.5 again becomes 63. The overdrive and enable commands sent after it do not
    // disturb the knob; in particular, enable 0 does not turn it down.
    EXPECT_EQ(controls.reverb.getValue(), 63.0);
    EXPECT_EQ(engine.getReverb(), 63.0f / 127.0f);
    EXPECT_EQ(static_cast<float>(static_cast<double>(state[7]["reverbMix"])), 63.0f / 127.0f);
}

TEST_F(RemoteConsoleTest, PresetKeysAndBanks)
{
    auto phone = pair();
    readState(*phone);
    const auto load = [](int manual, int index) {
        return "{\"type\":\"preset\",\"action\":\"load\",\"manual\":" + std::to_string(manual) + ",\"index\":" + std::to_string(index) + "}\n";
    };
    apply(*phone, load(1, 4) + load(2, 4) + load(0, 9) + load(0, 0) + load(0, 10));
    // Of the three indexes sent to the upper keyboard, 9 is pressed while 0 and 10 are dropped.
    EXPECT_EQ(controls.upperPresets.pressed, std::vector<int> { 9 });
    // Manual 2, the pedals, has no preset keyboard of its own here: its command presses the lower
    // one, hence 4 twice.
    EXPECT_EQ(controls.lowerPresets.pressed, (std::vector<int> { 4, 4 }));

    // Only while the keyboard takes MIDI notes and its range reaches the key.
    controls.lowerPresets.receive = false;
    apply(*phone, load(1, 1));
    controls.lowerPresets.receive = true;
    // With noteMin at 24, index 4 needs note 28 and is now out of reach, while index 3 needs note
    // 27 and just fits.
    controls.lowerPresets.noteMax = 27;
    apply(*phone, load(1, 4) + load(1, 3));
    // Only index 3 was added: index 1 came while receive was off and the third index 4 lay beyond
    // the range.
    EXPECT_EQ(controls.lowerPresets.pressed, (std::vector<int> { 4, 4, 3 }));

    const auto bank = [](int index) { return "{\"type\":\"preset\",\"action\":\"bank\",\"index\":" + std::to_string(index) + "}\n"; };
    auto state = apply(*phone, bank(2));
    EXPECT_EQ(controls.bankSelector.getText(), "Bank B");
    // The index in a bank command is the item ID in the selector, and the state reports the same
    // number back.
    EXPECT_EQ(static_cast<int>(state[8]["bank"]), 2);
    // An entry the selector does not hold changes nothing.
    state = apply(*phone, bank(3) + bank(0) + "{\"type\":\"preset\",\"action\":\"save\",\"index\":1}\n");
    // The selector holds IDs 1 and 2, so 3 and 0 find no entry. The save action leaves the bank
    // alone too.
    EXPECT_EQ(controls.bankSelector.getSelectedId(), 2);
    EXPECT_EQ(static_cast<int>(state[8]["bank"]), 2);
}

TEST_F(RemoteConsoleTest, TheDotTurnsRedWhenThePhoneGoesAndGreenForTheNext)
{
    auto phone = pair();
    readState(*phone);
    phone->reset();
    // The loss of the connection reaches the indicator through the message loop, so the test has
    // to pump until it shows.
    ASSERT_TRUE(pumpUntil([this] { return !indicator.isConnected(); }));
    EXPECT_EQ(indicator.getClientInfo(), "127.0.0.1:3333") << "the last description stays";
    EXPECT_EQ(indicator.getTooltip(), "Disconnected - Click to show QR Code");

    auto next = std::make_unique<RemoteTestClient>(port);
    // The dialog was not opened again, so this is the secret the first phone used: a secret is not
    // spent by one pairing.
    ASSERT_TRUE(next->send(connectLine(pairingSecret)));
    EXPECT_EQ(next->readLine(), R"({"type": "connected", "version": "1.0"})");
    ASSERT_TRUE(pumpUntil([this] { return indicator.isConnected(); }));
    // This phone stays connected but sends nothing, so passing the heartbeat limit by one
    // millisecond is enough for it to be dropped.
    clock.advance(corvanthe::TCPController::heartbeatTimeoutMs + 1);
    ASSERT_TRUE(pumpUntil([this] { return !indicator.isConnected(); }));

    // Opening the dialog again makes a new secret: the old one is refused.
    const auto old = pairingSecret;
    clock.advance(1);
    remote.showPairingDialog(nullptr);
    EXPECT_NE(pairingSecret, old);
    RemoteTestClient stale(port);
    ASSERT_TRUE(stale.send(connectLine(old)));
    EXPECT_EQ(stale.readLine(), R"({"type": "error", "message": "Invalid secret"})");
}

TEST_F(RemoteConsoleTest, OpeningThePairingDialogKeepsThePairedPhoneAndItsCodeServesTheNext)
{
    auto phone = pair();
    readState(*phone);
    ASSERT_TRUE(pumpUntil([this] { return indicator.isConnected(); }));
    const auto first = pairingSecret;

    // The menu item and the dot both open the dialog this way.
    remote.showPairingDialog(nullptr);
    EXPECT_TRUE(corvanthe::isQRCodeDialogOpen());
    EXPECT_NE(pairingSecret, first) << "a new code is shown";
    const auto state = apply(*phone, "{\"type\":\"drawbar\",\"manual\":0,\"index\":2,\"value\":3}\n");
    // The command and its answer use the connection made with the old code, so a new secret
    // affects later pairings and not the one in progress.
    EXPECT_EQ(static_cast<int>(state[0]["values"][2]), 3) << "the paired phone still plays";
    EXPECT_TRUE(indicator.isConnected());

    // Once it goes, the next phone pairs with the new code only.
    phone->close();
    ASSERT_TRUE(pumpUntil([this] { return !indicator.isConnected(); }));
    RemoteTestClient stale(port);
    ASSERT_TRUE(stale.send(connectLine(first)));
    EXPECT_EQ(stale.readLine(), R"({"type": "error", "message": "Invalid secret"})");
    // The refused code starts a pause on the server's clock. Advancing the clock by its length
    // lets the right code be accepted at once.
    clock.advance(corvanthe::TCPController::failedPairingPauseMs);
    RemoteTestClient next(port);
    ASSERT_TRUE(next.send(connectLine(pairingSecret)));
    EXPECT_EQ(next.readLine(), R"({"type": "connected", "version": "1.0"})");
}

TEST_F(RemoteConsoleTest, AnIndependentPhoneInPython)
{
    controls.percOn.setToggleState(true, juce::dontSendNotification);
    controls.percDecay.setToggleState(true, juce::dontSendNotification);
    controls.rotary.position = LeslieSwitch3Way::Stop;
    remote.showPairingDialog(nullptr);
    juce::ChildProcess python;
    // The script is a separate process that speaks to the server by itself and is given just the
    // port and the secret. The controls set above are the state it will find.
    ASSERT_TRUE(python.start(juce::StringArray { "/usr/bin/python3", REMOTE_PHONE_SCRIPT, juce::String(port), pairingSecret }));
    // The organ's answers need the message loop: it runs until the phone is done.
    ASSERT_TRUE(pumpUntil([&] { return !python.isRunning(); }, 4 * waitLimitMs));
    // The output is read only after the process has ended. Reading it earlier would block this
    // thread, and with it the message loop that the phone's answers depend on.
    const auto output = python.readAllProcessOutput();
    EXPECT_EQ(python.getExitCode(), 0u) << output;
    EXPECT_EQ(output.trim(), "ok");
    // This position was set by the script, so it shows that a command arrived as well as the
    // script reporting success.
    EXPECT_EQ(controls.drawbar(ManualType::Upper, 4).getValue(), 2.0);
}

TEST_F(RemoteConsoleTest, WithTheEngineStoppedOnlyTheControlsMove)
{
    engine.stop();
    ASSERT_FALSE(engine.isRunning());
    auto phone = pair();
    readState(*phone);
    // Taken after the stop and before the command, so the comparison below does not depend on the
    // engine's starting value.
    const float before = engine.getDrawbar(Engine::Manual::Lower, 1);
    apply(*phone, "{\"type\":\"drawbar\",\"manual\":1,\"index\":1,\"value\":2}\n{\"type\":\"leslie\",\"param\":\"speed\",\"value\":2}\n");
    EXPECT_EQ(controls.drawbar(ManualType::Lower, 1).getValue(), 2.0);
    EXPECT_EQ(engine.getDrawbar(Engine::Manual::Lower, 1), before);
    EXPECT_EQ(controls.rotary.position, 2);
    // The switch went to 2, fast, but the stopped engine keeps the slow speed it had.
    EXPECT_EQ(engine.getRotarySpeed(), Engine::RotarySpeed::Slow);
}

// The state a phone reads, as positions of the console's controls ("bank" for
// the bank selector).
std::map<std::string, double> positionsIn(const std::vector<juce::var>& state)
{
    std::map<std::string, double> p;
    // Returns an empty map unless there are nine messages and each drawbar row has nine values.
    // The callers look up with at(), which throws on a missing name, so a broken state cannot pass
    // as a match.
    for (size_t manual = 0; manual < 3; ++manual)
        if (state.size() != 9 || state[manual]["values"].size() != 9)
            return p;
    // Takes just the drawbars that exist, 9 + 9 + 3 = 21, and so skips the zeros that fill up the
    // pedal row.
    for (const auto manual : { ManualType::Upper, ManualType::Lower, ManualType::Pedal })
        for (int i = 0; i < getNumDrawbars(manual); ++i)
            p[ControlIds::drawbarId(manual, i).toStdString()] = static_cast<int>(state[static_cast<size_t>(manual)]["values"][i]);
    const auto bit = [](const juce::var& v) { return static_cast<bool>(v) ? 1.0 : 0.0; };
    p["percOnOff"] = bit(state[3]["on"]);
    p["percVol"] = static_cast<int>(state[3]["volume"]);
    p["percDecay"] = static_cast<int>(state[3]["decay"]);
    p["percHarm"] = static_cast<int>(state[3]["harmonic"]);
    p["vibUpper"] = bit(state[4]["upper"]);
    p["vibLower"] = bit(state[4]["lower"]);
    p["vibratoType"] = static_cast<int>(state[4]["vibratoType"]);
    p["leslie"] = static_cast<int>(state[5]["speed"]);
    // The state carries the knob as a fraction of 127. Multiplying back can miss the whole number
    // by a tiny amount, and rounding restores it: 63/127 gives exactly 63.
    p["expression"] = std::round(static_cast<double>(state[6]["expression"]) * 127.0);
    p["reverb"] = std::round(static_cast<double>(state[7]["reverbMix"]) * 127.0);
    p["bank"] = static_cast<int>(state[8]["bank"]);
    return p;
}

// A phone's command and the position the state then shows for its control.
struct PhoneMove {
    std::string line;
    std::string id;
    double position;
};

// Every control the state shows, moved away from where the controls start,
// and the drawbars and knobs moved again: 59 different commands. The first 21
// are one move of each drawbar.
std::vector<PhoneMove> fiftyNineMoves()
{
    std::vector<PhoneMove> moves;
    const auto drawbar = [&](ManualType manual, int index, int value) {
        moves.push_back({ "{\"type\":\"drawbar\",\"manual\":" + std::to_string(static_cast<int>(manual)) + ",\"index\":"
                              + std::to_string(index) + ",\"value\":" + std::to_string(value) + "}\n",
                          ControlIds::drawbarId(manual, index).toStdString(), static_cast<double>(value) });
    };
    const auto row = [&](ManualType manual, int offset) {
        // The remainder keeps the values within 0..7, so none equals the starting position 8. A
        // second pass with another offset also differs from the first: upper drawbar 0 goes to 0
        // and later to 3.
        for (int i = 0; i < getNumDrawbars(manual); ++i)
            drawbar(manual, i, (i + offset) % 8);
    };
    const auto command = [&](const std::string& body, const std::string& id, double position) {
        moves.push_back({ "{" + body + "}\n", id, position });
    };
    row(ManualType::Upper, 0);
    row(ManualType::Lower, 1);
    row(ManualType::Pedal, 2);
    command(R"("type":"percussion","param":"on","value":1)", "percOnOff", 1);
    command(R"("type":"percussion","param":"volume","value":1)", "percVol", 1);
    command(R"("type":"percussion","param":"decay","value":1)", "percDecay", 1);
    command(R"("type":"percussion","param":"harmonic","value":1)", "percHarm", 1);
    command(R"("type":"vibrato","param":"upper","value":1)", "vibUpper", 1);
    command(R"("type":"vibrato","param":"lower","value":1)", "vibLower", 1);
    command(R"("type":"vibrato","param":"type","value":3)", "vibratoType", 3);
    command(R"("type":"leslie","param":"speed","value":2)", "leslie", 2);
    // Knob positions drop the fraction: 0.5 gives 63 from 63.5, and in the reverb line below 0.25
    // gives 31 from 31.75.
    command(R"("type":"volume","param":"expression","value":0.5)", "expression", 63);
    command(R"("type":"effect","effect":"reverb","param":"mix","value":0.25)", "reverb", 31);
    command(R"("type":"preset","action":"bank","index":2)", "bank", 2);
    // The second round brings the count to 59: 21 drawbars and 11 other commands so far, then 18
    // drawbars, 4 commands, 3 pedals and 2 commands.
    row(ManualType::Upper, 3);
    row(ManualType::Lower, 4);
    command(R"("type":"vibrato","param":"type","value":5)", "vibratoType", 5);
    command(R"("type":"leslie","param":"speed","value":0)", "leslie", 0);
    command(R"("type":"effect","effect":"reverb","param":"mix","value":0.75)", "reverb", 95);
    command(R"("type":"volume","param":"expression","value":0.75)", "expression", 95);
    row(ManualType::Pedal, 5);
    command(R"("type":"vibrato","param":"type","value":4)", "vibratoType", 4);
    command(R"("type":"effect","effect":"reverb","param":"mix","value":0.4)", "reverb", 50);
    return moves;
}

// How many of the moves the phone sends, and whether it then hangs up in
// order (or resets).
class CommandsBeforeTheEnd : public RemoteConsoleTest, public testing::WithParamInterface<std::tuple<int, bool>> {};

// What the phone sent while paired is applied, also when it hangs up at once:
// the next phone reads every control where the last of them put it.
TEST_P(CommandsBeforeTheEnd, AreAllApplied)
{
    const auto [count, orderly] = GetParam();
    const auto all = fiftyNineMoves();
    ASSERT_EQ(all.size(), 59u);
    // Takes the first count moves, so a count of 20 stops one short of the last pedal drawbar and
    // 59 takes the whole list.
    const std::vector<PhoneMove> moves(all.begin(), all.begin() + count);
    std::map<std::string, double> expected;
    std::string lines;
    for (const auto& move : moves) {
        lines += move.line;
        // A later move of the same control overwrites the earlier one, which leaves the last
        // position for each control.
        expected[move.id] = move.position;
    }

    auto phone = pair();
    const auto before = positionsIn(readState(*phone));
    // Checks the starting point: a control already at its target would pass at the end even if its
    // commands had been lost.
    for (const auto& [id, position] : expected)
        ASSERT_NE(before.at(id), position) << id << " must move";
    ASSERT_TRUE(phone->send(lines));
    // The phone ends the connection right after sending and reads no answer, so the commands may
    // still be waiting in the server when it goes.
    orderly ? phone->close() : phone->reset();

    // Pairs through the dialog again with a new secret. The state this phone is sent must already
    // include the first phone's commands.
    auto next = pair();
    auto shown = positionsIn(readState(*next));
    for (const auto& [id, position] : expected)
        EXPECT_EQ(shown.at(id), position) << id;
    pumpMessages();
    // The first move is always in the list, so this name is present for each count: 0 for 1, 5 and
    // 20, and 3 for 59.
    EXPECT_EQ(controls.drawbar(ManualType::Upper, 0).getValue(), expected.at("upperDrawbar0"));
}

// Four counts with both ways of hanging up make eight cases.
INSTANTIATE_TEST_SUITE_P(Counts, CommandsBeforeTheEnd, testing::Combine(testing::Values(1, 5, 20, 59), testing::Bool()));

// A run of moves of one control ends on its last value, but no move passes a
// preset key or a state request: each finds the console as the commands sent
// before it left it.
TEST_F(RemoteConsoleTest, NoMovePassesAPresetKeyOrAStateRequest)
{
    auto phone = pair();
    readState(*phone);
    std::vector<double> atPress;
    // Notes where the first drawbar stands at the moment the key is pressed, which the final state
    // could not show.
    controls.upperPresets.onPress = [&] { atPress.push_back(controls.drawbar(ManualType::Upper, 0).getValue()); };
    const auto move = [](int value) {
        return "{\"type\":\"drawbar\",\"manual\":0,\"index\":0,\"value\":" + std::to_string(value) + "}\n";
    };
    // Sent in one piece so that the moves can pile up: 3, the key, 5 and 6, a state request, then
    // 2 and 7. The key must find 3 and the request 6; the 5 and the 2 may be skipped.
    ASSERT_TRUE(phone->send(move(3) + "{\"type\":\"preset\",\"action\":\"load\",\"manual\":0,\"index\":4}\n" + move(5)
                            + move(6) + "{\"type\":\"request_state\"}\n" + move(2) + move(7)));
    // Gives -1, which no drawbar can show, when the row is missing or empty, so that case fails
    // the comparison instead of reading past the end.
    const auto firstDrawbar = [](const std::vector<juce::var>& state) {
        const auto* values = state[0]["values"].getArray();
        return values != nullptr && !values->isEmpty() ? static_cast<int>(values->getFirst()) : -1;
    };
    EXPECT_EQ(firstDrawbar(readState(*phone)), 6);
    // With no commands to add, this only asks for the state again and sees the moves sent after
    // the first request.
    EXPECT_EQ(firstDrawbar(apply(*phone, "")), 7);
    EXPECT_EQ(atPress, std::vector<double> { 3.0 });
}

// The server runs its callbacks on the message thread once it has checked the
// pairing; they act at once, and a console gone leaves none behind.
TEST(RemoteConsoleLifetime, CallbacksActAtOnceAndGoWithTheConsole)
{
    Engine engine;
    Controls controls;
    corvanthe::TCPController server(0);
    corvanthe::ConnectionIndicator indicator;
    auto remote = std::make_unique<RemoteConsole>(engine, server, indicator, controls.remoteControls());
    remote->setupCallbacks();
    // Calls the callback directly, with the server not started and no message pumped, so the
    // indicator must change within the call itself.
    server.onConnectionChanged(true, "somebody");
    EXPECT_TRUE(indicator.isConnected());
    remote.reset();
    // The server outlives the console here. A callback left in place would refer to a destroyed
    // object, so each of these must be empty.
    EXPECT_FALSE(server.onDrawbar);
    EXPECT_FALSE(server.onConnectionChanged);
    EXPECT_FALSE(server.onRequestState);
}

TEST(ConnectionIndicatorTest, AClickOpensAndADragDoesNot)
{
    corvanthe::ConnectionIndicator dot;
    EXPECT_EQ(dot.getWidth(), 20);
    EXPECT_EQ(dot.getHeight(), 20);
    int clicks = 0;
    dot.onClick = [&] { ++clicks; };
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Builds a mouse event by hand: p is where the mouse is, down is where the button went down,
    // and dragged says whether it moved in between.
    const auto at = [&](juce::Point<float> p, juce::Point<float> down, bool dragged) {
        return juce::MouseEvent(source, p, {}, juce::MouseInputSource::defaultPressure, 0, 0, 0, 0, &dot, &dot,
                                juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, dragged);
    };
    dot.mouseUp(at({ 10, 10 }, { 10, 10 }, false));
    dot.mouseUp(at({ 30, 10 }, { 10, 10 }, true));
    // The first release, on the spot where it was pressed, counts. The second was dragged from 10
    // to 30, beyond the 20 pixel width, and does not.
    EXPECT_EQ(clicks, 1);

    // Green while connected, red otherwise; an empty description keeps the last.
    const auto centre = [&] { return dot.createComponentSnapshot(dot.getLocalBounds()).getPixelAt(10, 10); };
    // The colour is read from a painted snapshot at (10, 10), the middle of the 20 by 20 dot.
    EXPECT_EQ(centre(), juce::Colours::red);
    dot.setConnected(true, "10.0.0.9:1");
    EXPECT_EQ(centre(), juce::Colours::green);
    dot.setConnected(false, "");
    EXPECT_EQ(dot.getClientInfo(), "10.0.0.9:1");
    EXPECT_EQ(centre(), juce::Colours::red);
    // Unlike setConnected(), which keeps the last description when given an empty one, this call
    // does clear it, so nothing follows the colon in the tooltip below.
    dot.setClientInfo("");
    dot.setConnected(true, "");
    EXPECT_EQ(dot.getTooltip(), "Connected: ");
}

} // namespace
