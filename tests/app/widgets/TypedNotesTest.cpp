// Notes typed on the computer keyboard follow their keys: each sounds from
// its key's press on the manual that has the keys to that key's release,
// wherever the keys went meanwhile (the other manual, a menu, another
// program, nobody), and its key is lit exactly as long. The keys are typed on
// the X server's own keyboard, so its map of the keys is a user's; the
// console's looks for releases run on a manual clock.
#include "CustomMidiKeyboard.h"
#include "HeldKeys.h"
#include "MessagePump.h"
#include "OtherClient.h"
#include "PlayedConsole.h"
#include "common/WindowStacking.h"
#include "common/XEventWake.h"
#include "midi/UIKeyboardNoteHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

constexpr int upper = 0, lower = 1;
// The upper manual's lowest key, where a click gives the manual the keys.
constexpr int upperLowestKey = 36;

// Dispatches messages until the condition holds: X input arrives when the
// server sends it, so this is a bounded wait for outside input.
bool pumpUntil(const std::function<bool()>& condition)
{
    const auto giveUp = juce::Time::getMillisecondCounter() + 5000;
    while (!condition()) {
        if (juce::Time::getMillisecondCounter() > giveUp)
            return false;
        pumpMessages();
        std::this_thread::yield();
    }
    return true;
}

class TypedNotes : public PlayedConsole<> {
protected:
    void SetUp() override
    {
        // As the program's window model does: the tests' looks at the focus
        // read the keys sent ahead of their replies.
        XEventWake::install();
        PlayedConsole::SetUp();
    }

    // The X server's keys back in the console's window.
    void keysToTheConsole()
    {
        auto* peer = console->getPeer();
        ASSERT_TRUE(pumpUntil([peer] {
            WindowStacking::giveTheKeys(peer->getNativeHandle());
            return peer->isFocused();
        }));
    }

    // Lit: the key drawn down, on the computer keys' channel.
    bool typedLit(int manual, int note)
    {
        return console->getKeyboardState(manual).isNoteOn(UIKeyboardNoteHandler::computerKeyChannel, note);
    }
    bool lit(int manual, int note) { return isLit(*console, manual, note); }
    // Keys the tone generator holds on the upper manual and on all three.
    int upperSounding() { return upperKeysDown(engine); }
    int allSounding() { return keysDown(engine); }

    // Pressed through the server; true once the manual played it.
    bool typeDown(const std::string& key, int manual, int note)
    {
        return OtherClient::press(key) && pumpUntil([&] { return typedLit(manual, note); });
    }
    // Let go through the server; true once the server has it up and what it
    // sent the program was dispatched.
    bool typeUp(const std::string& key, char character)
    {
        if (!OtherClient::release(key) || !OtherClient::serverHolds(character, false))
            return false;
        pumpMessages();
        return true;
    }
};

// a and g held on the upper manual; a press of the mouse on the lower one
// gives it the keys. The chord sounds on until its keys are let go, and a key
// typed meanwhile plays on the lower manual alone.
TEST_F(TypedNotes, AChordHeldAcrossAClickOnTheOtherManualSoundsUntilItsKeysAreLetGo)
{
    keysToTheConsole();
    clickManual(upper, upperLowestKey);
    ASSERT_TRUE(typeDown("a g", upper, 79));
    ASSERT_TRUE(typedLit(upper, 72));
    EXPECT_EQ(upperSounding(), 2);

    mouse->press(keyPosition(*console, lower, 48));
    pumpMessages();
    ASSERT_TRUE(console->getManualKeyboard(lower).hasKeyboardFocus(false));
    clock.advance(10 * CustomMidiKeyboard::checkMs);
    EXPECT_TRUE(typedLit(upper, 72) && typedLit(upper, 79)) << "the focus move ended the chord";
    EXPECT_EQ(upperSounding(), 2);
    mouse->release(keyPosition(*console, lower, 48));
    pumpMessages();

    // h pressed now is the lower manual's; a and g, pressed before the keys
    // came there, play nothing on it.
    ASSERT_TRUE(typeDown("h", lower, 81));
    clock.advance(5 * CustomMidiKeyboard::checkMs);
    EXPECT_FALSE(lit(lower, 72) || lit(lower, 79)) << "the lower manual struck keys pressed on the upper one";
    EXPECT_FALSE(typedLit(upper, 81));
    EXPECT_EQ(upperSounding(), 2);
    EXPECT_EQ(allSounding(), 3);

    // Their releases reach the lower manual, which has the keys: the upper
    // one finds them at its next look.
    ASSERT_TRUE(typeUp("a g", 'g'));
    clock.advance(CustomMidiKeyboard::checkMs);
    EXPECT_FALSE(typedLit(upper, 72) || typedLit(upper, 79));
    EXPECT_EQ(upperSounding(), 0);
    EXPECT_TRUE(typedLit(lower, 81)) << "h is still down";
    EXPECT_FALSE(console->getManualKeyboard(upper).isCheckingKeys()) << "the upper manual goes on looking";

    ASSERT_TRUE(typeUp("h", 'h'));
    EXPECT_FALSE(typedLit(lower, 81));
    clock.advance(CustomMidiKeyboard::checkMs);
    EXPECT_EQ(allSounding(), 0);
    EXPECT_FALSE(console->getManualKeyboard(lower).isCheckingKeys());
}

// h held on the upper manual, then the keys go where its release never
// reaches the manual. The note ends at the manual's next look and its key is
// dark; once the keys are back, h sounds again.
TEST_F(TypedNotes, AReleaseTheManualNeverReceivesEndsTheNoteAtItsNextLook)
{
    OtherClient other;
    const std::pair<const char*, std::function<void()>> elsewhere[] = {
        { "a menu of the menu bar", [this] {
             console->getMenuBar().showMenu(3);
             pumpMessages();
             // Its window takes the keys, as the window system gives them.
             bool opened = false;
             for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i) {
                 auto* window = juce::Desktop::getInstance().getComponent(i);
                 if (window != console.get() && window->isShowing() && window->getPeer() != nullptr) {
                     auto* peer = window->getPeer();
                     opened = true;
                     EXPECT_TRUE(pumpUntil([peer] {
                         WindowStacking::giveTheKeys(peer->getNativeHandle());
                         return peer->isFocused();
                     })) << "the menu never had the keys";
                 }
             }
             EXPECT_TRUE(opened) << "no menu showed";
         } },
        { "another program", [&other] { other.takeTheKeys(); } },
        { "nobody", [&other] { other.giveTheKeysToNobody(); } },
    };
    for (const auto& [where, moveTheKeys] : elsewhere) {
        SCOPED_TRACE(where);
        keysToTheConsole();
        clickManual(upper, upperLowestKey);
        ASSERT_TRUE(typeDown("h", upper, 81));
        moveTheKeys();
        clock.advance(5 * CustomMidiKeyboard::checkMs);
        EXPECT_TRUE(typedLit(upper, 81)) << "the note ended while its key was down";

        ASSERT_TRUE(typeUp("h", 'h'));
        clock.advance(CustomMidiKeyboard::checkMs);
        EXPECT_FALSE(lit(upper, 81)) << "the key stays lit";
        EXPECT_EQ(upperSounding(), 0);
        EXPECT_FALSE(console->getManualKeyboard(upper).isCheckingKeys());

        juce::PopupMenu::dismissAllActiveMenus();
        pumpMessages();
        keysToTheConsole();
        clickManual(upper, upperLowestKey);
        ASSERT_TRUE(typeDown("h", upper, 81)) << "h is silent once the keys are back";
        EXPECT_EQ(upperSounding(), 1);
        ASSERT_TRUE(typeUp("h", 'h'));
        EXPECT_FALSE(typedLit(upper, 81));
        clock.advance(CustomMidiKeyboard::checkMs);
    }
}

// The keys come back to the console from another program. h pressed as they
// come, before the console has handled their coming, is on its way to the
// console: the upper manual, which had them, plays it. Pressed while the
// other program had them, it plays nothing here until it is let go.
TEST_F(TypedNotes, AKeyPressedAsTheKeysComeBackSoundsAndOnePressedBeforeThemDoesNot)
{
    OtherClient other;
    for (const bool beforeThem : { false, true }) {
        SCOPED_TRACE(beforeThem ? "pressed while another program had the keys" : "pressed as the keys came back");
        keysToTheConsole();
        clickManual(upper, upperLowestKey);
        other.takeTheKeys();
        ASSERT_TRUE(pumpUntil([] { return juce::Component::getCurrentlyFocusedComponent() == nullptr; }));

        auto* peer = console->getPeer();
        if (beforeThem) {
            ASSERT_TRUE(OtherClient::press("h") && OtherClient::serverHolds('h', true));
            pumpMessages();
        }
        // Nothing is handled between the two: the press waits behind the
        // keys' coming.
        WindowStacking::giveTheKeys(peer->getNativeHandle());
        if (!beforeThem) {
            ASSERT_TRUE(OtherClient::press("h") && OtherClient::serverHolds('h', true));
        }
        ASSERT_TRUE(pumpUntil([&] { return console->getManualKeyboard(upper).hasKeyboardFocus(false); }));
        pumpMessages();
        clock.advance(5 * CustomMidiKeyboard::checkMs);
        EXPECT_EQ(typedLit(upper, 81), !beforeThem);
        EXPECT_EQ(upperSounding(), beforeThem ? 0 : 1);

        ASSERT_TRUE(typeUp("h", 'h'));
        clock.advance(CustomMidiKeyboard::checkMs);
        EXPECT_FALSE(lit(upper, 81)) << "the key stays lit";
        EXPECT_EQ(upperSounding(), 0);
    }
}

// The console was busy (a save on a slow disk, say) while h was pressed and
// let go: both reach the upper manual at once. The note sounds from then on
// for as long as h was held, not for no time at all.
TEST_F(TypedNotes, AKeyPressedAndLetGoWhileTheConsoleWasBusySoundsAsLongAsItWasHeld)
{
    keysToTheConsole();
    clickManual(upper, upperLowestKey);
    constexpr int heldMs = 300;
    ASSERT_TRUE(OtherClient::tap("h", heldMs) && OtherClient::serverHolds('h', false));
    pumpMessages();
    EXPECT_TRUE(typedLit(upper, 81)) << "the note ended as it began";
    EXPECT_EQ(upperSounding(), 1);
    clock.advance(heldMs / 2);
    EXPECT_TRUE(typedLit(upper, 81)) << "the note ended before its time";

    // However long the server had it held (longer on a busy machine), it ends.
    clock.advance(10000);
    EXPECT_FALSE(lit(upper, 81)) << "the key stays lit";
    EXPECT_EQ(upperSounding(), 0);

    // Typed again as usual, it sounds while held and ends at its release.
    ASSERT_TRUE(typeDown("h", upper, 81));
    ASSERT_TRUE(typeUp("h", 'h'));
    EXPECT_FALSE(typedLit(upper, 81));
    EXPECT_EQ(upperSounding(), 0);
}

// Panic ends a typed note while its key is down; the key plays nothing more
// until it is let go, wherever that is, and its next press sounds.
TEST_F(TypedNotes, AfterPanicTheSameKeySoundsAgain)
{
    OtherClient other;
    const std::pair<const char*, bool> releases[] = { { "let go on the manual", true },
                                                      { "let go while nobody has the keys", false } };
    for (const auto& [where, onTheManual] : releases) {
        SCOPED_TRACE(where);
        keysToTheConsole();
        clickManual(upper, upperLowestKey);
        ASSERT_TRUE(typeDown("h", upper, 81));
        console->getPanicButton().triggerClick();
        pumpMessages();
        EXPECT_FALSE(lit(upper, 81));
        EXPECT_EQ(upperSounding(), 0);
        // Another key's press looks at every key: h is not struck again.
        ASSERT_TRUE(typeDown("a", upper, 72));
        clock.advance(5 * CustomMidiKeyboard::checkMs);
        EXPECT_FALSE(lit(upper, 81)) << "the key still down sounds again after Panic";
        ASSERT_TRUE(typeUp("a", 'a'));

        if (!onTheManual)
            other.giveTheKeysToNobody();
        ASSERT_TRUE(typeUp("h", 'h'));
        clock.advance(CustomMidiKeyboard::checkMs);
        EXPECT_FALSE(console->getManualKeyboard(upper).isCheckingKeys());

        keysToTheConsole();
        clickManual(upper, upperLowestKey);
        ASSERT_TRUE(typeDown("h", upper, 81)) << "after Panic the same key is silent";
        EXPECT_EQ(upperSounding(), 1);
        ASSERT_TRUE(typeUp("h", 'h'));
        EXPECT_FALSE(lit(upper, 81));
        clock.advance(CustomMidiKeyboard::checkMs);
    }
}

// The layout changed while the organ runs (a and q trade places, as
// between two national layouts): a held on the manual sounds until its key,
// at its new place, is let go.
TEST_F(TypedNotes, AfterALayoutChangeANoteLastsAsLongAsItsKey)
{
    keysToTheConsole();
    clickManual(upper, upperLowestKey);
    // The keys looked at once before the change.
    ASSERT_TRUE(typeDown("h", upper, 81));
    ASSERT_TRUE(typeUp("h", 'h'));
    clock.advance(CustomMidiKeyboard::checkMs);

    OtherClient layout;
    layout.swapKeys('a', 'q');
    ASSERT_TRUE(typeDown("a", upper, 72));
    clock.advance(5 * CustomMidiKeyboard::checkMs);
    EXPECT_TRUE(typedLit(upper, 72)) << "the note ended while its key was down";
    EXPECT_EQ(upperSounding(), 1);

    ASSERT_TRUE(typeUp("a", 'a'));
    clock.advance(CustomMidiKeyboard::checkMs);
    EXPECT_FALSE(lit(upper, 72)) << "the key stays lit";
    EXPECT_EQ(upperSounding(), 0);
    EXPECT_FALSE(console->getManualKeyboard(upper).isCheckingKeys());
}

} // namespace
