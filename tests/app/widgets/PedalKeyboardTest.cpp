// The on-screen pedal board: which key a position hits, pressing, gliding and
// releasing with the mouse, lighting from the state, drawing, and its routing
// menu.
#include "FakeRouting.h"
#include "MessagePump.h"
#include "MouseDriver.h"
#include "OpenMenu.h"
#include "PedalBarKeyboard.h"
#include "midi/UIKeyboardNoteHandler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Writes down what the state reports as "on channel/note" and "off channel/note". A velocity other
// than exactly 1 is appended, so an expected plain "on 1/24" also proves full velocity.
struct StateLog : juce::MidiKeyboardState::Listener {
    std::vector<std::string> events;
    void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float velocity) override
    {
        events.push_back("on " + std::to_string(channel) + "/" + std::to_string(note) +
                         (velocity == 1.0f ? "" : " v" + std::to_string(velocity)));
    }
    void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override
    {
        events.push_back("off " + std::to_string(channel) + "/" + std::to_string(note));
    }
};

// The board covers notes 24 to 48, so key index i is note 24 + i throughout. The state comes first
// among the members because the board is built on it and must be gone before it.
struct Pedals : ::testing::Test {
    juce::MidiKeyboardState state;
    PedalBarKeyboard board { state, 24, 48 };
    StateLog log;

    Pedals()
    {
        board.setSize(492, 80);
        state.addListener(&log);
    }
    ~Pedals() override { state.removeListener(&log); }
};

TEST_F(Pedals, fieldsAndGaps)
{
    EXPECT_EQ(board.getName(), "PedalBarKeyboard");
    EXPECT_EQ(board.numKeys, 25);
    EXPECT_EQ(board.keyWidth, 12.5f);
    ASSERT_EQ(board.keyGaps.size(), 25u);
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(24 + i);
        // 28 and 40 are E, 35 and 47 are B: no black key follows them, and the gap is 20 wide
        // instead of 5.
        const bool wide = (24 + i) == 28 || (24 + i) == 35 || (24 + i) == 40 || (24 + i) == 47;
        EXPECT_EQ(board.keyGaps[static_cast<size_t>(i)], wide ? 20.0f : 5.0f);
        EXPECT_FALSE(board.keyLit[static_cast<size_t>(i)]);
    }
    // Five keys of 12.5 make 62.5, four gaps of 5 and the wide one after 28 make 40, together
    // 102.5. For index 24 it is 300 of keys and 180 of gaps.
    EXPECT_EQ(board.getKeyX(5), 102.5f);
    EXPECT_EQ(board.getKeyX(24), 480.0f);
    EXPECT_TRUE(board.isBlackKey(1));
    EXPECT_FALSE(board.isBlackKey(4));
}

TEST_F(Pedals, hitTableOnlyXCounts)
{
    // A key's slot runs from its left edge to the next key's, so the gap on its right belongs to
    // it: 24 has 0 up to 17.5 (12.5 + 5), 28 has 70 up to 102.5 (12.5 + 20). The last slot ends at
    // 480 + 17.5 = 497.5, past the 492 the board is wide.
    const std::pair<float, int> hits[] = { { 0.0f, 24 },   { 17.4f, 24 },  { 17.5f, 25 },  { 70.0f, 28 },
                                           { 102.4f, 28 }, { 102.5f, 29 }, { 479.9f, 47 }, { 497.4f, 48 },
                                           { 497.5f, -1 }, { -1.0f, -1 } };
    for (const auto& [x, note] : hits) {
        SCOPED_TRACE(x);
        const int key = board.getKeyAt(x);
        // A miss is kept apart from the sum, since 24 + -1 would read as note 23.
        EXPECT_EQ(key < 0 ? -1 : 24 + key, note);
    }
    // Through the mouse, at any height.
    MouseDriver mouse(board);
    struct Click {
        float x, y;
        std::vector<std::string> events;
    };
    // The heights 2 and 79 lie close to the top and bottom edges of a board 80 high. The last
    // click is beyond the final slot and must log nothing.
    for (const auto& c : { Click { 17.5f, 2.0f, { "on 1/25", "off 1/25" } },
                           Click { 102.5f, 79.0f, { "on 1/29", "off 1/29" } }, Click { 497.5f, 40.0f, {} } }) {
        SCOPED_TRACE(c.x);
        log.events.clear();
        mouse.click({ c.x, c.y });
        EXPECT_EQ(log.events, c.events);
    }
}

TEST_F(Pedals, pressGlideAndRelease)
{
    MouseDriver mouse(board);
    mouse.press({ 0.0f, 40.0f });
    // The pointer jumps from 0 to 36 with no event between, so 25 (17.5 up to 35) is never struck;
    // the slot of 26 runs from 35 up to 52.5.
    mouse.drag({ 36.0f, 40.0f });  // note 26
    mouse.drag({ 40.0f, 10.0f });  // still in the slot of 26
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/24", "off 1/24", "on 1/26" }));
    EXPECT_TRUE(board.keyLit[2]);
    mouse.drag({ 600.0f, 40.0f });  // off the board: nothing changes
    EXPECT_EQ(log.events.size(), 3u);
    // Released outside every slot: the held key is let go all the same.
    mouse.release({ 600.0f, 40.0f });
    EXPECT_EQ(log.events.back(), "off 1/26");
    EXPECT_FALSE(board.keyLit[2]);
    // The mask has a bit for each of the sixteen channels, so the note is held on none of them.
    EXPECT_FALSE(state.isNoteOnForChannels(0xffff, 26));
}

TEST_F(Pedals, releaseAfterADragFarAwayLetsGo)
{
    MouseDriver mouse(board);
    mouse.press({ 480.0f, 40.0f });
    // No drag comes before it, so the release itself must let go of the key that was pressed,
    // wherever the pointer has got to.
    mouse.release({ -50.0f, 300.0f });
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/48", "off 1/48" }));
}

// A glide moves the mouse's own hold: a pedal that MIDI holds too (lit on
// the channel that shows what sounds) stays lit, as it sounds on.
TEST_F(Pedals, notesFromOutsideLightKeysAndAGlideLeavesThemHeld)
{
    state.noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 30, 0.8f);  // mirrored MIDI
    state.noteOn(1, 60, 1.0f);                                          // beyond the board
    // Index 6 is note 30. Note 60 has no key here, so the count stays at one.
    EXPECT_TRUE(board.keyLit[6]);
    EXPECT_EQ(std::count(board.keyLit.begin(), board.keyLit.end(), true), 1);

    MouseDriver mouse(board);
    log.events.clear();
    mouse.press({ 0.0f, 40.0f });
    mouse.drag({ 20.0f, 40.0f });
    // The slot of 30 is 120 up to 137.5, so 125 and 130 share it and 140 is already on 31. The
    // mouse plays on channel 1, apart from the mirrored note's channel, which is why the log shows
    // an on and an off for 30 although its key was lit before and stays lit after.
    mouse.drag({ 125.0f, 40.0f });  // onto the pedal MIDI holds: the mouse holds it too
    mouse.drag({ 130.0f, 40.0f });  // within its slot: nothing more
    mouse.drag({ 140.0f, 40.0f });  // on: the mouse lets go of it, MIDI still holds it
    mouse.release({ 140.0f, 40.0f });
    EXPECT_EQ(log.events, (std::vector<std::string> { "on 1/24", "off 1/24", "on 1/25", "off 1/25", "on 1/30",
                                                      "off 1/30", "on 1/31", "off 1/31" }));
    EXPECT_TRUE(board.keyLit[6]);
    EXPECT_EQ(std::count(board.keyLit.begin(), board.keyLit.end(), true), 1);

    // A key held on two channels stays lit until both let go.
    state.noteOn(1, 31, 1.0f);
    state.noteOn(UIKeyboardNoteHandler::displayOnlyChannel, 31, 1.0f);
    state.noteOff(1, 31, 0.0f);
    EXPECT_TRUE(board.keyLit[7]);
    state.noteOff(UIKeyboardNoteHandler::displayOnlyChannel, 31, 0.0f);
    EXPECT_FALSE(board.keyLit[7]);
}

TEST_F(Pedals, litKeysGreyGapsDark)
{
    state.noteOn(1, 25, 1.0f);  // black
    state.noteOn(1, 26, 1.0f);  // white
    const auto image = board.createComponentSnapshot(board.getLocalBounds(), false);
    const juce::Colour grey(0xff808080);
    struct Pixel {
        const char* what;
        int x, y;
        juce::Colour colour;
    };
    // The snapshot is unscaled, so x and y are board coordinates. Key 25 covers 17.5 to 30, so 23
    // is inside it; key 47 ends at 460 and 48 starts at 480, so 470 is in the gap.
    const Pixel pixels[] = {
        { "unlit white key 24", 6, 40, juce::Colours::white },
        { "lit black key 25", 23, 40, grey },
        { "lit white key 26", 41, 40, grey },
        { "unlit black key 27", 58, 40, juce::Colours::black },
        { "outline of key 24", 0, 40, grey },
        { "gap after 24", 14, 40, juce::Colour(0xff1a1a1a) },
        { "wide gap after 28", 90, 40, juce::Colour(0xff1a1a1a) },
        { "wide gap after 47", 470, 40, juce::Colour(0xff1a1a1a) },
    };
    for (const auto& p : pixels) {
        SCOPED_TRACE(p.what);
        EXPECT_EQ(image.getPixelAt(p.x, p.y), p.colour);
    }
}

// Lists the items of the sub-menu with the given text, one line each: id, text, and a star when
// ticked. No match gives an empty list, so a caller that takes line [2] relies on the sub-menu
// being there with three items or more.
std::vector<std::string> describe(const juce::PopupMenu& menu, const juce::String& subMenu)
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == subMenu)
            for (juce::PopupMenu::MenuItemIterator sub(*it.getItem().subMenu); sub.next();)
                lines.push_back(std::to_string(sub.getItem().itemID) + " " + sub.getItem().text.toStdString() +
                                (sub.getItem().isTicked ? " *" : ""));
    return lines;
}

// The routing is a fake held here, so the tests read its records and its save count directly;
// changed keeps the manual number of each report in order.
struct PedalMenu : Pedals {
    FakeRouting routing;
    std::vector<int> changed;
    PedalMenu()
    {
        board.configManager = &routing;
        board.onConfigurationChanged = [this](int manual) { changed.push_back(manual); };
    }
};

TEST_F(PedalMenu, pedalNoteChoicesTickedFromThePedalRecord)
{
    const auto menu = board.buildContextMenu();
    // An item's id is a base plus its value: 400 + lowest note, 500 + highest note, 100 + channel,
    // so 549 is note 49. Octaves are centred on 202, so 203 is one up.
    EXPECT_EQ(describe(menu, "Note Min (Split Low)"),
              (std::vector<std::string> { "400 C-1 (0)", "412 C0 (12)", "424 C1 (24) *", "436 C2 (36)" }));
    EXPECT_EQ(describe(menu, "Note Max (Split High)"),
              (std::vector<std::string> { "535 B1 (35)", "547 B2 (47)", "549 C#3 (49) *", "559 B3 (59)" }));
    EXPECT_EQ(describe(menu, "MIDI Channel")[2], "103 Channel 3 *");
    EXPECT_EQ(describe(menu, "Octave Transpose")[2], "202 Octave 0 (Original) *");
    EXPECT_EQ(describe(menu, "MIDI Device"), std::vector<std::string> { "300 All Devices *" });
}

TEST_F(PedalMenu, resultsEditThePedalRecordAndSave)
{
    // Each case pairs a menu result with the one edit it must make to a default record; comparing
    // four fields shows that the other three stay as they were.
    const std::pair<int, void (*)(ManualRoute&)> cases[] = {
        { 105, [](ManualRoute& r) { r.midiChannel = 5; } },
        { 203, [](ManualRoute& r) { r.octaveTranspose = 1; } },
        { 412, [](ManualRoute& r) { r.noteMin = 12; } },
        { 559, [](ManualRoute& r) { r.noteMax = 59; } },
    };
    int saves = 0;
    for (const auto& [result, edit] : cases) {
        SCOPED_TRACE(result);
        // A fresh default keeps one case's edit out of the next.
        routing.routes[2] = FakeRouting::defaultRoute(2);
        board.handleMenuResult(result);
        auto expected = FakeRouting::defaultRoute(2);
        edit(expected);
        EXPECT_EQ(routing.routes[2].midiChannel, expected.midiChannel);
        EXPECT_EQ(routing.routes[2].octaveTranspose, expected.octaveTranspose);
        EXPECT_EQ(routing.routes[2].noteMin, expected.noteMin);
        EXPECT_EQ(routing.routes[2].noteMax, expected.noteMax);
        EXPECT_EQ(routing.numSaves, ++saves);
    }
    // The device is set by hand and the last case left noteMax at 59, so the reset has something
    // to undo.
    routing.routes[2].midiDevice = "Keys";
    board.handleMenuResult(1000);
    EXPECT_EQ(routing.routes[2].midiChannel, 3);
    EXPECT_EQ(routing.routes[2].octaveTranspose, 0);
    EXPECT_EQ(routing.routes[2].midiDevice, "");
    EXPECT_EQ(routing.routes[2].noteMin, 24);
    EXPECT_EQ(routing.routes[2].noteMax, 49);
    // JUCE reports 0 for a menu closed without a choice, which must neither save nor report: four
    // edits and one reset make the five 2s in changed.
    board.handleMenuResult(0);
    EXPECT_EQ(routing.numSaves, saves + 1);
    EXPECT_EQ(changed, std::vector<int>(5, 2));
    EXPECT_EQ(routing.routes[0].midiChannel, 1) << "the manuals' records untouched";
}

TEST_F(PedalMenu, rightClickOpensTheMenuAndPlaysNothing)
{
    MouseDriver mouse(board);
    // The menu opens on the press; its last item resets the record.
    routing.routes[2].midiChannel = 9;
    // Press and release are sent apart so the menu can be worked while the button is down. The
    // choice's callback runs in pumpMessages, so the record is checked only after that.
    mouse.press({ 0.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(chooseLastItemOfOpenMenu());
    mouse.release({ 0.0f, 40.0f });
    pumpMessages();
    EXPECT_EQ(routing.routes[2].midiChannel, 2 + 1);
    EXPECT_EQ(routing.numSaves, 1);
    EXPECT_EQ(changed, std::vector<int> { 2 });
    // A right drag across the keys (the menu takes its release) plays nothing either.
    mouse.press({ 0.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier);
    mouse.drag({ 40.0f, 40.0f });
    mouse.release({ 40.0f, 40.0f });
    // This menu must be gone before the last part, which expects to find none open.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages();
    EXPECT_TRUE(log.events.empty());

    // Without a routing to edit no menu opens, and the right click still plays nothing.
    board.configManager = nullptr;
    mouse.press({ 0.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE(chooseLastItemOfOpenMenu());
    mouse.release({ 0.0f, 40.0f });
    EXPECT_TRUE(log.events.empty());
}

// The menu outlives the board here: it is opened, the board is destroyed, and the choice's
// callback is due only in pumpMessages. The routing is still alive then, so a save count of 0
// shows that the choice was dropped.
TEST(PedalMenuLifetime, aChoiceAfterTheBoardIsGoneDoesNothing)
{
    juce::MidiKeyboardState state;
    FakeRouting routing;
    auto board = std::make_unique<PedalBarKeyboard>(state, 24, 48);
    board->configManager = &routing;
    board->showContextMenu();
    board.reset();
    EXPECT_TRUE(chooseLastItemOfOpenMenu());
    pumpMessages();
    EXPECT_EQ(routing.numSaves, 0);
}

}  // namespace
