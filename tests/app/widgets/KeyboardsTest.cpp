// The on-screen manuals: the right-click routing menu (texts, ticks, what each
// choice stores and saves), the menu's lifetime, mouse and computer-key play.
#include "CustomMidiKeyboard.h"
#include "FakeRouting.h"
#include "ManualScheduler.h"
#include "ManualConfigRouting.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"
#include "MessagePump.h"
#include "MouseDriver.h"
#include "OpenMenu.h"
#include "RingWords.h"
#include "TempFiles.h"
#include "dialogs/HidingDialogWindow.h"
#include "engine_host/ring.h"
#include "midi/UIKeyboardNoteHandler.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A menu level as lines: "id text" with " *" when ticked, "> text" for a
// submenu, "--" for a separator.
std::vector<std::string> describe(const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        // The order of these tests decides the line: a separator has no text worth printing, and a
        // submenu entry is written without its id or tick, so lines such as "101 Channel 1 *" come
        // from plain items alone.
        if (item.isSeparator)
            lines.push_back("--");
        else if (item.subMenu != nullptr)
            lines.push_back("> " + item.text.toStdString());
        else
            lines.push_back(std::to_string(item.itemID) + " " + item.text.toStdString() + (item.isTicked ? " *" : ""));
    }
    return lines;
}

// Searches one level of the menu and takes the first submenu with this text. A missing name is
// recorded as a failure without ending the test; the empty list returned then fails the caller's
// comparison too.
std::vector<std::string> describeSubMenu(const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == name)
            return describe(*it.getItem().subMenu);
    ADD_FAILURE() << "no submenu " << name;
    return {};
}

// A keyboard wired to in-memory routing. Tests set up the records, build the menu or hand over a
// result id, then look at the records, the save count and the list of reported manuals.
struct KeyboardFixture : ::testing::Test {
    juce::MidiKeyboardState state;
    // The keys these tests type are sent to the window alone and never reach
    // the server's map of the keys: the keyboard's looks at it, which would
    // find them up, wait for a clock that stands still.
    ManualScheduler clock;
    // Built from the state and the clock, so both are declared above it: members are destroyed in
    // reverse order, and the two must outlive the keyboard.
    CustomMidiKeyboard keyboard { state, juce::MidiKeyboardComponent::horizontalKeyboard, clock };
    FakeRouting routing;
    // The manuals reported through onConfigurationChanged, in order, so a test sees both how often
    // a change was reported and for which manual.
    std::vector<int> changed;

    KeyboardFixture()
    {
        keyboard.configManager = &routing;
        keyboard.onConfigurationChanged = [this](int manual) { changed.push_back(manual); };
    }
};

using ManualMenu = KeyboardFixture;

TEST_F(ManualMenu, entriesTextsAndTicksOfTheDefaults)
{
    routing.devices = { "Keys A", "Keys B" };
    const auto menu = keyboard.buildContextMenu();
    EXPECT_EQ(describe(menu), (std::vector<std::string> { "> MIDI Channel", "> Octave Transpose", "> MIDI Device", "--",
                                                          "> Note Min (Split Low)", "> Note Max (Split High)", "--",
                                                          "1000 Reset to Defaults" }));
    // A channel's id is 100 plus its number, 101 to 116, and the tick sits on channel 1, the
    // default of manual 0.
    std::vector<std::string> channels;
    for (int c = 1; c <= 16; ++c)
        channels.push_back(std::to_string(100 + c) + " Channel " + std::to_string(c) + (c == 1 ? " *" : ""));
    EXPECT_EQ(describeSubMenu(menu, "MIDI Channel"), channels);
    // An octave's id is 202 plus the transposition: -2 gives 200 and +2 gives 204.
    EXPECT_EQ(describeSubMenu(menu, "Octave Transpose"),
              (std::vector<std::string> { "200 Octave -2", "201 Octave -1", "202 Octave 0 (Original) *",
                                          "203 Octave +1", "204 Octave +2" }));
    // Id 300 is the entry for no particular device; the device at index i of the list follows as
    // 301 + i.
    EXPECT_EQ(describeSubMenu(menu, "MIDI Device"),
              (std::vector<std::string> { "300 All Devices *", "301 Keys A", "302 Keys B" }));
    // The split menus carry the note in the id, 400 plus the note for the low end and 500 plus the
    // note for the high end: 436 is note 36, and 596 further down is note 96.
    EXPECT_EQ(describeSubMenu(menu, "Note Min (Split Low)"),
              (std::vector<std::string> { "400 C-1 (0)", "424 C1 (24)", "436 C2 (36) *", "448 C3 (48)", "460 C4 (60)",
                                          "472 C5 (72)" }));
    EXPECT_EQ(describeSubMenu(menu, "Note Max (Split High)"),
              (std::vector<std::string> { "547 B2 (47)", "559 B3 (59)", "571 B4 (71)", "583 B5 (83)", "596 C7 (96)",
                                          "627 G9 (127)" }))
        << "97, the default, is none of the choices";
}

TEST_F(ManualMenu, keysAreLabelledAsTheMenuNamesTheirNotes)
{
    // Middle C is C4 on the keys as in the split menus; the keyboard labels its Cs.
    for (const int note : { 0, 24, 36, 48, 60, 72, 96 }) {
        SCOPED_TRACE(note);
        // Compared with the real routing manager's naming rather than the fake's, so the labels
        // are held to the names the program itself uses.
        EXPECT_EQ(keyboard.getWhiteNoteText(note), ManualConfigManager::getNoteNameWithOctave(note));
    }
    // The loop shows just that two functions agree, which they would also do if both were an
    // octave off; this pins the numbering itself.
    EXPECT_EQ(keyboard.getWhiteNoteText(60), "C4");
}

TEST_F(ManualMenu, ticksFollowTheRecordOfItsManual)
{
    // Each field set here differs from the defaults of manual 0 and is one of the menu's choices.
    // Ticks read from the wrong record would therefore land on other lines, or on none.
    ManualRoute lower = routing.routes[1];
    lower.midiChannel = 9;
    lower.octaveTranspose = -1;
    lower.midiDevice = "Keys B";
    lower.noteMin = 60;
    lower.noteMax = 127;
    routing.routes[1] = lower;
    routing.devices = { "Keys A", "Keys B" };
    keyboard.manual = 1;
    const auto menu = keyboard.buildContextMenu();
    // Keeps the lines that end in " *". The length is tested first because size() - 2 is unsigned
    // and would wrap round on a shorter line.
    auto ticked = [](const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.size() > 2 && line.compare(line.size() - 2, 2, " *") == 0)
                out.push_back(line);
        return out;
    };
    // Comparing with a list of one line also shows that no second entry of the submenu is ticked.
    EXPECT_EQ(ticked(describeSubMenu(menu, "MIDI Channel")), std::vector<std::string> { "109 Channel 9 *" });
    EXPECT_EQ(ticked(describeSubMenu(menu, "Octave Transpose")), std::vector<std::string> { "201 Octave -1 *" });
    EXPECT_EQ(ticked(describeSubMenu(menu, "MIDI Device")), std::vector<std::string> { "302 Keys B *" });
    EXPECT_EQ(ticked(describeSubMenu(menu, "Note Min (Split Low)")), std::vector<std::string> { "460 C4 (60) *" });
    EXPECT_EQ(ticked(describeSubMenu(menu, "Note Max (Split High)")), std::vector<std::string> { "627 G9 (127) *" });
}

// One menu choice: the start record goes into the manual's slot, the result id is handed to the
// keyboard, and the slot must then equal the expected record in its five fields.
struct ResultCase {
    const char* name;
    int manual;
    ManualRoute start;
    int result;
    ManualRoute expected;  // the edited record afterwards
    // Covers the report as well as the save: true expects exactly one of each, false neither.
    bool saves;
};

// Takes a plain function pointer, which is enough because the lambdas passed in capture nothing. A
// case thus states just the field in which it departs from the defaults.
ManualRoute edited(int manual, void (*edit)(ManualRoute&))
{
    auto route = FakeRouting::defaultRoute(manual);
    edit(route);
    return route;
}

// Far from the defaults, so a reset shows.
ManualRoute scrambled(int manual)
{
    // Channel 12 and the range 0 to 127 differ from the defaults of all three manuals, the 24 to
    // 49 of manual 2 included, so the reset cases can share this record.
    return edited(manual, [](ManualRoute& r) {
        r.midiChannel = 12;
        r.octaveTranspose = 1;
        r.midiDevice = "Keys A";
        r.noteMin = 0;
        r.noteMax = 127;
    });
}

class ManualMenuResult : public KeyboardFixture, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ManualMenuResult, storesSavesAndReports)
{
    const auto& c = GetParam();
    routing.devices = { "Keys A", "Keys B" };
    keyboard.manual = c.manual;
    routing.routes[c.manual] = c.start;
    // The returned menu is dropped; building it is what matters. Device ids stand for the names
    // listed when the menu was built, so the device cases need this call before the choice.
    keyboard.buildContextMenu();
    keyboard.handleMenuResult(c.result);

    const auto route = routing.getRoute(c.manual);
    EXPECT_EQ(route.midiChannel, c.expected.midiChannel);
    EXPECT_EQ(route.octaveTranspose, c.expected.octaveTranspose);
    EXPECT_EQ(route.midiDevice, c.expected.midiDevice);
    EXPECT_EQ(route.noteMin, c.expected.noteMin);
    EXPECT_EQ(route.noteMax, c.expected.noteMax);
    EXPECT_EQ(routing.numSaves, c.saves ? 1 : 0);
    EXPECT_EQ(changed, c.saves ? std::vector<int> { c.manual } : std::vector<int> {});
    // The other slots still hold what the fake's constructor put there, with channel manual + 1: a
    // choice for manual 1 must leave channels 1 and 3 in slots 0 and 2.
    for (int other = 0; other < 3; ++other)
        if (other != c.manual) {
            EXPECT_EQ(routing.routes[other].midiChannel, other + 1) << "other records untouched";
        }
}

// Result 0 is what a popup menu gives when it is dismissed, so that case must neither store nor
// save. With two devices the valid ids end at 302; 305 lies beyond them, stores the empty name of
// "All Devices" and still counts as a choice that saves. Cases that end at the defaults, such as
// "octaveOriginal", start from another value so that the store can be seen. The case names become
// part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Keyboards, ManualMenuResult,
    ::testing::Values(ResultCase { "dismissed", 0, scrambled(0), 0, scrambled(0), false },
                      ResultCase { "channel16", 0, FakeRouting::defaultRoute(0), 116,
                                   edited(0, [](ManualRoute& r) { r.midiChannel = 16; }), true },
                      ResultCase { "octavePlus2", 0, FakeRouting::defaultRoute(0), 204,
                                   edited(0, [](ManualRoute& r) { r.octaveTranspose = 2; }), true },
                      ResultCase { "octaveMinus2", 1, FakeRouting::defaultRoute(1), 200,
                                   edited(1, [](ManualRoute& r) { r.octaveTranspose = -2; }), true },
                      ResultCase { "octaveOriginal", 0, edited(0, [](ManualRoute& r) { r.octaveTranspose = -1; }), 202,
                                   FakeRouting::defaultRoute(0), true },
                      ResultCase { "deviceKeysB", 1, FakeRouting::defaultRoute(1), 302,
                                   edited(1, [](ManualRoute& r) { r.midiDevice = "Keys B"; }), true },
                      ResultCase { "allDevices", 0, edited(0, [](ManualRoute& r) { r.midiDevice = "Keys B"; }), 300,
                                   FakeRouting::defaultRoute(0), true },
                      ResultCase { "deviceBeyondTheList", 0, FakeRouting::defaultRoute(0), 305,
                                   FakeRouting::defaultRoute(0), true },
                      ResultCase { "noteMinC4", 0, FakeRouting::defaultRoute(0), 460,
                                   edited(0, [](ManualRoute& r) { r.noteMin = 60; }), true },
                      ResultCase { "noteMaxB3", 1, FakeRouting::defaultRoute(1), 559,
                                   edited(1, [](ManualRoute& r) { r.noteMax = 59; }), true },
                      ResultCase { "resetUpper", 0, scrambled(0), 1000, FakeRouting::defaultRoute(0), true },
                      ResultCase { "resetLower", 1, scrambled(1), 1000, FakeRouting::defaultRoute(1), true },
                      ResultCase { "resetPedal", 2, scrambled(2), 1000, FakeRouting::defaultRoute(2), true }),
    [](const auto& info) { return std::string(info.param.name); });

// The menu stores the name it showed, even when the inputs changed while it was open.
TEST_F(ManualMenu, deviceChoiceIsTheNameThatWasShown)
{
    routing.devices = { "Keys A", "Keys B" };
    keyboard.buildContextMenu();
    routing.devices = { "Keys B" };  // Keys A unplugged meanwhile
    // Id 302 was the second name shown, but the list now has a single entry. Looking up index 1 in
    // the present list would find nothing, so the name must come from the menu as it was built.
    keyboard.handleMenuResult(302);
    EXPECT_EQ(routing.getRoute(0).midiDevice, "Keys B");
    keyboard.handleMenuResult(300);
    // "All Devices" is stored as an empty name, not as its text, and the rebuilt menu below must
    // turn that back into a tick on id 300.
    EXPECT_EQ(routing.getRoute(0).midiDevice, "");
    EXPECT_EQ(describeSubMenu(keyboard.buildContextMenu(), "MIDI Device")[0], "300 All Devices *");
}

TEST_F(ManualMenu, withoutRoutingNothingHappens)
{
    keyboard.configManager = nullptr;
    EXPECT_EQ(describe(keyboard.buildContextMenu()).size(), 0u);
    // With routing in place this id would store channel 16, so it shows that the missing manager
    // is what stops the store, the save and the report.
    keyboard.handleMenuResult(116);
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(routing.numSaves, 0);
}

// Listens to a keyboard state and writes down what reaches it.
struct StateLog : juce::MidiKeyboardState::Listener {
    // Entries read "on 1/60", with channel before note, so a test can tell the mouse's notes from
    // those of the computer keys. Velocity is left out.
    std::vector<std::string> events;
    // The state calls its listeners from within its own noteOn and noteOff, so the log is up to
    // date as soon as a mouse step returns.
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.push_back("on " + std::to_string(channel) + "/" + std::to_string(note));
    }
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.push_back("off " + std::to_string(channel) + "/" + std::to_string(note));
    }
};

struct ConsoleKeyboard : KeyboardFixture {
    StateLog log;
    ConsoleKeyboard()
    {
        keyboard.setName("Upper Manual");
        keyboard.setLowestVisibleKey(36);
        keyboard.setAvailableRange(36, 96);
        keyboard.setKeyWidth(22.22f);
        keyboard.setSize(800, 120);
        state.addListener(&log);
    }
    // The state belongs to the base fixture and outlives the log, so the log has to leave the
    // listener list before it is destroyed.
    ~ConsoleKeyboard() override { state.removeListener(&log); }
    juce::Point<float> keyCentre(int note)
    {
        // Five pixels in from the key's left edge and 100 down of 120, near the foot, which the
        // black keys do not reach. It suits white keys, and the tests pass 48, 60, 64 and 72.
        return { keyboard.getKeyStartPosition(note) + 5.0f, 100.0f };
    }
};

TEST_F(ConsoleKeyboard, rightClickOpensTheMenuAndPlaysNothing)
{
    MouseDriver mouse(keyboard);
    // The menu opens on the press; its last item resets the record.
    routing.routes[0].midiChannel = 9;
    mouse.press(keyCentre(60), juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(chooseLastItemOfOpenMenu());
    mouse.release(keyCentre(60));
    // The menu's result comes back through the message loop, so the record can be read only after
    // pumping. Channel 9 turning back into 1 shows that the reset ran.
    pumpMessages();
    EXPECT_EQ(routing.routes[0].midiChannel, 0 + 1);
    EXPECT_EQ(routing.numSaves, 1);
    EXPECT_EQ(changed, std::vector<int> { 0 });
    // A right drag across the keys (the menu takes its release) plays nothing either.
    mouse.press(keyCentre(60), juce::ModifierKeys::rightButtonModifier);
    mouse.drag(keyCentre(64));
    mouse.release(keyCentre(64));
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
    EXPECT_TRUE(log.events.empty());

    // Without routing there is no menu to open, yet the right button must still not play the key.
    keyboard.configManager = nullptr;
    mouse.press(keyCentre(60), juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE(chooseLastItemOfOpenMenu());
    mouse.release(keyCentre(60));
    EXPECT_TRUE(log.events.empty());
}

// The routing menu opened by a right click leaves the keys with the control
// that had them, however it ends; a left click gives them to the manual.
TEST_F(ConsoleKeyboard, theRoutingMenuLeavesTheKeysWhereTheyWere)
{
    juce::Component window, elsewhere;
    window.setSize(800, 160);
    // The keyboard lands at the window's origin, so keyCentre() holds in window coordinates as
    // well. The window does not own it: a component's destructor detaches its children without
    // deleting them.
    window.addAndMakeVisible(keyboard);
    // A component that does not want the focus would not keep it when it grabs it, and the checks
    // below would have nothing to compare with.
    elsewhere.setWantsKeyboardFocus(true);
    elsewhere.setBounds(0, 120, 800, 40);
    window.addAndMakeVisible(elsewhere);
    MouseDriver mouse(window);
    struct Case {
        const char* name;
        std::function<void()> end;
    };
    const Case cases[] = {
        { "dismissed", [] { juce::PopupMenu::dismissAllActiveMenus(); } },
        { "an item chosen", [] { EXPECT_TRUE(chooseLastItemOfOpenMenu()); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        elsewhere.grabKeyboardFocus();
        mouse.press(keyCentre(60), juce::ModifierKeys::rightButtonModifier);
        mouse.release(keyCentre(60));
        // Looked at twice: here while the menu is still open, and again after it has ended and its
        // messages have run.
        EXPECT_TRUE(elsewhere.hasKeyboardFocus(false));
        c.end();
        pumpMessages();
        EXPECT_TRUE(elsewhere.hasKeyboardFocus(false));
    }
    // Shows that the focus can move at all, so the checks above do not pass merely because it is
    // stuck. The log then holds this one click, hence the right clicks played nothing.
    mouse.click(keyCentre(60));
    EXPECT_TRUE(keyboard.hasKeyboardFocus(false));
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/60", "off 1/60" }));
}

TEST_F(ConsoleKeyboard, leftClickPlaysOnChannelOneAndAReleaseAnywhereLetsGo)
{
    MouseDriver mouse(keyboard);
    mouse.click(keyCentre(60));
    mouse.press(keyCentre(48));
    // This point lies outside the 800 by 120 keyboard. The release still goes to the component
    // that took the press, so note 48 must not be left sounding.
    mouse.release({ -300.0f, 500.0f });
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/60", "off 1/60", "on 1/48", "off 1/48" }));
}

// The window system moves the keys about as windows open and close, even
// during a press (a window it gives the keys to again hands them on inside):
// a key the mouse holds sounds until the mouse lets go.
TEST_F(ConsoleKeyboard, aKeyTheMouseHoldsSoundsUntilItsReleaseWhereverTheKeysGo)
{
    juce::Component window, elsewhere;
    window.setSize(800, 160);
    window.addAndMakeVisible(keyboard);
    elsewhere.setWantsKeyboardFocus(true);
    elsewhere.setBounds(0, 120, 800, 40);
    window.addAndMakeVisible(elsewhere);
    MouseDriver mouse(window);
    mouse.press(keyCentre(60));
    ASSERT_TRUE(keyboard.hasKeyboardFocus(false));
    // Takes the focus away, gives it back and takes it away again, all while the button is down.
    // Losing it must not release the note, and regaining it must not strike the note twice.
    elsewhere.grabKeyboardFocus();
    keyboard.grabKeyboardFocus();
    elsewhere.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(elsewhere.hasKeyboardFocus(false));
    // Read before the release, so an early note-off shows up here and cannot be mistaken for the
    // proper one.
    EXPECT_EQ(log.events, std::vector<std::string> { "on 1/60" });
    mouse.release(keyCentre(60));
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/60", "off 1/60" }));
}

TEST(ManualMenuLifetime, aChoiceAfterTheKeyboardIsGoneDoesNothing)
{
    juce::MidiKeyboardState state;
    // Outlives the keyboard, so that a save made after the keyboard has gone would still be
    // counted.
    FakeRouting routing;
    auto keyboard = std::make_unique<CustomMidiKeyboard>(state, juce::MidiKeyboardComponent::horizontalKeyboard);
    keyboard->configManager = &routing;
    keyboard->showContextMenu();
    // The keyboard goes while its menu is open. The menu itself stays, as the next line can still
    // choose its last item, the reset, whose result must then come to nothing.
    keyboard.reset();
    EXPECT_TRUE(chooseLastItemOfOpenMenu());
    pumpMessages();
    EXPECT_EQ(routing.numSaves, 0);
}

// Dispatches messages until the condition holds: X input from another
// process arrives when the server sends it, a bounded wait for outside input.
void pumpUntil(const std::function<bool()>& condition)
{
    pumpMessagesUntil(condition);
}

// The computer keys of the focused manual, typed through the X server.
TEST_F(ConsoleKeyboard, computerKeysPlayTheirNotesWhileFocused)
{
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is needed to type real keys";
    // Comes before getPeer() is used below, which returns null for a component that is in no
    // native window.
    MouseDriver window(keyboard);
    keyboard.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(keyboard.hasKeyboardFocus(false));
    // Sent to the window itself, so another test's window holding the X
    // focus on a shared display changes nothing.
    const auto windowId =
        std::to_string(reinterpret_cast<juce::pointer_sized_int>(keyboard.getPeer()->getNativeHandle()));
    // Returns the shell's status, which is 0 when the key was sent; the note itself arrives later,
    // through the message loop.
    auto type = [&windowId](const std::string& action, const std::string& key) {
        return std::system(("xdotool " + action + " --window " + windowId + " " + key).c_str());
    };

    // The notes rise by semitones from a = 72. The home row has the white notes and the row above
    // it the black ones, so no key stands between d and f (76, 77) or between j and k (83, 84).
    const std::pair<const char*, int> keys[] = { { "a", 72 }, { "w", 73 }, { "s", 74 }, { "e", 75 }, { "d", 76 },
                                                 { "f", 77 }, { "t", 78 }, { "g", 79 }, { "y", 80 }, { "h", 81 },
                                                 { "u", 82 }, { "j", 83 }, { "k", 84 }, { "o", 85 }, { "l", 86 },
                                                 { "p", 87 }, { "semicolon", 88 } };
    for (const auto& [key, note] : keys) {
        SCOPED_TRACE(key);
        log.events.clear();
        ASSERT_EQ(type("keydown", key), 0);
        // The X events arrive on the display connection; dispatch until they did.
        pumpUntil([&] { return !log.events.empty(); });
        // Sent only after the wait for the note-on, so the press has been handled before the
        // release is under way.
        ASSERT_EQ(type("keyup", key), 0);
        pumpUntil([&] { return log.events.size() >= 2; });
        // On the computer keys' own channel: a holder apart from the mouse.
        const auto channel = std::to_string(UIKeyboardNoteHandler::computerKeyChannel) + "/";
        EXPECT_EQ(log.events, (std::vector<std::string> { "on " + channel + std::to_string(note),
                                                          "off " + channel + std::to_string(note) }));
    }
}

// A key held by the mouse and by its computer key sounds until both let go,
// in either order, and is lit exactly while it sounds (the facade's notes
// read from the event ring of an engine whose stream is stopped).
TEST_F(ConsoleKeyboard, aKeyHeldByTheMouseAndItsComputerKeySoundsUntilBothLetGo)
{
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is needed to type real keys";
    TestAudioDevice device;
    CorvantheAudioEngine facade;
    ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
    facade.stop();
    NoteHolders notes(&facade);
    UIKeyboardNoteHandler handler(&notes, 0);
    // Puts the handler behind the same state the mouse and the computer keys play into: a key
    // change passes from the state through the handler and the holders to the facade.
    state.addListener(&handler);
    auto words = [&facade] { return drainRing(facade.getEngineHandle()); };
    // Throws away whatever starting and stopping the engine left in the ring, so the first step
    // sees just its own words.
    words();

    keyboard.setVelocity(1.0f, false);  // the mouse's note-on as the key's
    MouseDriver mouse(keyboard);
    keyboard.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(keyboard.hasKeyboardFocus(false));
    const auto windowId =
        std::to_string(reinterpret_cast<juce::pointer_sized_int>(keyboard.getPeer()->getNativeHandle()));
    // Returns once the log has grown. That works even when the engine must get nothing, because
    // the computer key plays on its own channel and so changes the state although the mouse
    // already holds the note.
    auto type = [&](const std::string& action) {
        const auto before = log.events.size();
        ASSERT_EQ(std::system(("xdotool " + action + " --window " + windowId + " a").c_str()), 0);
        pumpUntil([&] { return log.events.size() > before; });
    };
    const auto on = packEvent(eventNoteOn, 0, 72, 127), off = packEvent(eventNoteOff, 0, 72, 0);
    // An empty word list is a check in itself: that step must leave the ring untouched.
    struct Step {
        std::function<void()> act;
        std::vector<uint32_t> words;
        bool lit;
    };
    // Key a and the C at note 72 are the same key. In the first order the press sends the note-on,
    // the key going down adds nothing, the mouse's release is held back because the key is still
    // down, and the key going up sends the note-off.
    const std::pair<const char*, std::vector<Step>> orders[] = {
        { "the mouse lets go first",
          { { [&] { mouse.press(keyCentre(72)); }, { on }, true },
            { [&] { type("keydown"); }, {}, true },
            { [&] { mouse.release(keyCentre(72)); }, {}, true },
            { [&] { type("keyup"); }, { off }, false } } },
        { "the key lets go first",
          { { [&] { type("keydown"); }, { on }, true },
            { [&] { mouse.press(keyCentre(72)); }, {}, true },
            { [&] { type("keyup"); }, {}, true },
            { [&] { mouse.release(keyCentre(72)); }, { off }, false } } },
    };
    for (const auto& [name, steps] : orders) {
        SCOPED_TRACE(name);
        for (size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            steps[i].act();
            // Draining after each step ties the words to the step that caused them; a late or
            // doubled note-off would appear under the wrong index.
            EXPECT_EQ(words(), steps[i].words);
            // The mask 0xffff asks for the note on all sixteen channels, so the key counts as lit
            // while either holder has it.
            EXPECT_EQ(state.isNoteOnForChannels(0xffff, 72), steps[i].lit);
        }
    }
    // The handler is local while the state belongs to the fixture, so it must be taken off before
    // it goes out of scope.
    state.removeListener(&handler);
}

// As a user's click on it would: the server refuses the focus to a window
// until it has mapped it.
void takeFocus(juce::Component& window)
{
    // The peer may be null while the component is in no window, so it is tested first. The window
    // must have the system's focus and the component, or a child of it, the focus inside that
    // window.
    auto focused = [&window] {
        auto* peer = window.getPeer();
        return peer != nullptr && peer->isFocused() && window.hasKeyboardFocus(true);
    };
    // Looks first and asks again on each pass, since a request made too early is lost. Returning
    // false after asking lets messages be dispatched before the next look.
    pumpUntil([&] {
        if (focused())
            return true;
        if (auto* peer = window.getPeer())
            peer->grabFocus();
        window.grabKeyboardFocus();
        return false;
    });
    ASSERT_TRUE(focused());
}

// A box or a modal dialog that opened over the console and closed again hands
// the keyboard focus back: the window system gives it to none of ours, and
// the next key typed would play nothing.
TEST_F(ConsoleKeyboard, computerKeysPlayAgainOnceABoxOrDialogHasClosed)
{
    if (std::system("command -v xdotool > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is needed to type real keys";
    juce::Component console;
    console.setSize(800, 120);
    console.addAndMakeVisible(keyboard);
    MouseDriver window(console);
    MessageBoxes::setMainWindow(&console);
    // The keyboard is a child here, so the keys are sent to the console's native window, and the
    // focus inside it decides whether the keyboard gets them.
    const auto windowId =
        std::to_string(reinterpret_cast<juce::pointer_sized_int>(console.getPeer()->getNativeHandle()));
    auto type = [&windowId](const std::string& action) {
        return std::system(("xdotool " + action + " --window " + windowId + " a").c_str());
    };

    // What each case hands back: the window that should take the focus, and the way to close it as
    // a user would.
    struct Opened {
        juce::Component* window;
        std::function<void()> close;
    };
    // Declared outside the case because its lambdas refer to it; the dialog is hidden on closing
    // and stays allocated until the test ends.
    std::unique_ptr<HidingDialogWindow> dialog;
    const std::pair<const char*, std::function<Opened()>> cases[] = {
        { "message box", [] {
             MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "About", "text");
             auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent(0);
             // Null when the front modal component is not an alert window, which the check after
             // open() catches before the close function is called.
             auto* alert = dynamic_cast<juce::AlertWindow*>(modal);
             return Opened { alert, [alert] { alert->triggerButtonClick("OK"); } };
         } },
        { "modal dialog", [&dialog] {
             dialog = std::make_unique<HidingDialogWindow>("Rotary Settings", juce::Colours::black, true);
             dialog->setContentOwned(new juce::Component, false);
             dialog->setSize(300, 200);
             Windows::open(*dialog, Windows::Options().modal());
             return Opened { dialog.get(), [&dialog] { dialog->hide(); } };
         } },
    };
    for (const auto& [name, open] : cases) {
        SCOPED_TRACE(name);
        // The keyboard must hold the focus before the box opens, or there would be nothing to hand
        // back.
        takeFocus(keyboard);
        const auto opened = open();
        ASSERT_NE(opened.window, nullptr);
        takeFocus(*opened.window);
        // Makes sure the focus has really left the keyboard; otherwise the typed key would prove
        // nothing about its return.
        ASSERT_FALSE(keyboard.hasKeyboardFocus(false));
        opened.close();
        pumpMessages();

        log.events.clear();
        ASSERT_EQ(type("keydown"), 0);
        pumpUntil([&] { return !log.events.empty(); });
        ASSERT_EQ(type("keyup"), 0);
        pumpUntil([&] { return log.events.size() >= 2; });
        // Channel 2 is that of the computer keys, and key a is note 72.
        EXPECT_EQ(log.events, (std::vector<std::string> { "on 2/72", "off 2/72" }));
    }
    // The console is local to this test, so the pointer to it is cleared before it is destroyed.
    MessageBoxes::setMainWindow(nullptr);
}

// The menus on the real routing manager: a choice is kept in manual_config.json.
TEST(ManualConfigRouting, AMenuChoiceIsSavedToTheRoutingFile)
{
    // Comes first so that both managers below work in the temporary home and leave the user's own
    // routing file alone.
    TempHome home;
    {
        ManualConfigManager manager;
        ManualConfigRouting routing(manager);
        juce::MidiKeyboardState state;
        CustomMidiKeyboard keyboard(state, juce::MidiKeyboardComponent::horizontalKeyboard);
        keyboard.manual = 1;
        keyboard.configManager = &routing;
        // Neither choice needs a menu to have been built: the id alone gives the value, 105 - 100
        // = 5 and 203 - 202 = 1.
        keyboard.handleMenuResult(105);  // channel 5
        keyboard.handleMenuResult(203);  // octave +1
    }
    // The first manager is gone by now, so a fresh one can know the choices only from the file.
    ManualConfigManager reread;
    const auto lower = reread.getConfig(ManualType::Lower);
    EXPECT_EQ(lower.midiChannel, 5);
    EXPECT_EQ(lower.octaveTranspose, 1);
    // Saving the lower manual must leave the upper one at its defaults in the file.
    EXPECT_EQ(reread.getConfig(ManualType::Upper), ManualConfiguration::defaultFor(0));
}

}  // namespace
