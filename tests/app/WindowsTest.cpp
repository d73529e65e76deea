// The one window model, on a display of its own with no window manager: where
// the keys go as windows open and close, and what stays in front.
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "TempFiles.h"
#include "ScreenStack.h"
#include "common/MessageBoxes.h"
#include "common/WindowFocus.h"
#include "common/Windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// A control that takes the keys, as the on-screen manuals do.
struct Focusable : juce::Component {
    Focusable() { setWantsKeyboardFocus(true); }
    void paint(juce::Graphics&) override { ++paints; }
    int paints = 0;
};

// A window of the model around content the test owns (made before it).
struct ModelWindow {
    ModelWindow(const juce::String& title, juce::Component& content, std::optional<juce::Point<int>> at = {})
        : window(title, juce::Colours::grey, 0)
    {
        window.setContentNonOwned(&content, true);
        if (at)
            window.setTopLeftPosition(*at);
    }
    ~ModelWindow() { window.clearContentComponent(); }

    void show(Windows::Options options = {})
    {
        Windows::open(window, std::move(options));
        pumpMessages();
    }

    juce::DocumentWindow window;
};

// The console's window: two manuals, the second with the keys, and the
// main window of a model of the test's own, whose later tries run on a clock
// the test moves.
struct Console : ::testing::Test {
    Console()
    {
        content.setSize(900, 600);
        upper.setBounds(0, 0, 900, 300);
        lower.setBounds(0, 300, 900, 300);
        content.addAndMakeVisible(upper);
        content.addAndMakeVisible(lower);
        main.setContentNonOwned(&content, true);
        main.setTopLeftPosition(300, 150);
        main.setVisible(true);
        main.getPeer()->grabFocus();
        MessageBoxes::setMainWindow(&main);
        // Once the system focused the window, which JUCE answers by giving
        // the keys to the window itself.
        pumpMessages();
        lower.grabKeyboardFocus();
        pumpMessages();
    }
    ~Console() override
    {
        MessageBoxes::setMainWindow(nullptr);
        main.clearContentComponent();
    }

    static juce::AlertWindow* shownBox()
    {
        pumpMessages();
        return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    }

    static void type(juce::Component& window, const juce::String& text)
    {
        for (auto c : text)
            window.getPeer()->handleKeyPress(juce::KeyPress(c, {}, c));
    }

    static void click(juce::Component& window, juce::Point<float> where = { 20.0f, 20.0f })
    {
        auto* peer = window.getPeer();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where,
                               juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, now);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, where, {}, 1.0f, 0.0f, now + 1);
        pumpMessages();
    }

    ManualScheduler clock;
    Windows::Model model { clock };
    juce::DocumentWindow main { "Console", juce::Colours::black, 0 };
    juce::Component content;
    Focusable upper, lower;
};

TEST_F(Console, ABoxWithFieldsTakesTheKeysInItsFirstFieldAndGivesThemBack)
{
    juce::StringPairArray answer;
    int result = -1;
    MessageBoxes::form({ juce::MessageBoxIconType::QuestionIcon, "New Preset Bank", "Enter a name:", { "Create", "Cancel" } },
                       { { "bankName", "Bank Name:", "My Bank", {} }, { "other", "Other:", "x", {} } },
                       [&](int r, const juce::StringPairArray& texts) {
                           result = r;
                           answer = texts;
                       });
    auto* box = shownBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->getTextEditor("bankName")->hasKeyboardFocus(false)) << "the first field has the keys";
    EXPECT_TRUE(box->getPeer()->isFocused());

    // Typed as the musician types: the name replaces the one offered.
    type(*box, "Jazz");
    box->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(answer["bankName"], "Jazz");
    EXPECT_EQ(answer["other"], "x");
    EXPECT_TRUE(lower.hasKeyboardFocus(false)) << "the manual that had the keys has them again";
    EXPECT_TRUE(main.getPeer()->isFocused());
}

// JUCE gives a window the system focuses the control that had the keys when
// it last lost them: while the model still asks for them for another, they
// go there at once, unless a click chose that control meanwhile.
TEST_F(Console, AWindowFocusedAgainGivesTheKeysWhereTheModelAsks)
{
    for (const bool clicked : { false, true }) {
        SCOPED_TRACE(clicked ? "a click on the upper manual between" : "no click");
        upper.grabKeyboardFocus();
        main.getPeer()->handleFocusLoss();
        Windows::giveFocus(lower);
        pumpMessages();
        if (clicked)
            click(main, upper.getBounds().getCentre().toFloat());
        main.getPeer()->handleFocusGain();
        pumpMessages();
        EXPECT_EQ(lower.hasKeyboardFocus(false), !clicked);
        EXPECT_EQ(upper.hasKeyboardFocus(false), clicked);
    }
}

// The system's focus reaches the window after a control inside took the keys
// (a click or a request handled first, as on a busy machine): the control
// keeps them, not what had them when the window last lost them.
TEST_F(Console, AControlThatTookTheKeysBeforeItsWindowWasFocusedKeepsThem)
{
    main.getPeer()->handleFocusLoss();
    upper.grabKeyboardFocus();
    ASSERT_TRUE(upper.hasKeyboardFocus(false));
    main.getPeer()->handleFocusGain();
    EXPECT_TRUE(upper.hasKeyboardFocus(false));
    pumpMessages();
    EXPECT_TRUE(upper.hasKeyboardFocus(false)) << "the model took them back";
    EXPECT_FALSE(lower.hasKeyboardFocus(false));
}

// JUCE gives a window the system focuses the keys itself when what had them
// as it last lost them is gone (an overlay that hid, say): the window passes
// them on at once to the control the model asks them for, not to the one
// that had them before, which the model heard of last.
TEST_F(Console, AWindowGivenTheKeysItselfPassesThemOnToTheControlAskedFor)
{
    Windows::giveFocus(upper);
    main.grabKeyboardFocus();
    ASSERT_TRUE(main.hasKeyboardFocus(false));
    EXPECT_TRUE(Windows::passKeysOnInside(main));
    EXPECT_TRUE(upper.hasKeyboardFocus(false));
    EXPECT_FALSE(lower.hasKeyboardFocus(false));
}

// Tab takes the keys to the next field of a box the moment it opened: the
// model never takes them back for the first.
TEST_F(Console, ATabInABoxGivesTheKeysToItsNextField)
{
    juce::StringPairArray answer;
    MessageBoxes::form({ juce::MessageBoxIconType::QuestionIcon, "Custom Note Range", "Enter the range:", { "OK", "Cancel" } },
                       { { "low", "Lowest:", "", {} }, { "high", "Highest:", "", {} } },
                       [&](int, const juce::StringPairArray& texts) { answer = texts; });
    auto* box = shownBox();
    ASSERT_NE(box, nullptr);
    type(*box, "36");
    box->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::tabKey));
    for (int step = 0; step < 10; ++step)
        clock.advance(20);
    type(*box, "96");
    box->getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    pumpMessages();
    EXPECT_EQ(answer["low"], "36");
    EXPECT_EQ(answer["high"], "96");
}

// The windows that hid themselves without a word to anyone: the audio and
// MIDI settings, the amplifier, the pairing dialog.
TEST_F(Console, AWindowThatHidesGivesTheKeysBackToWhereTheyWereInItsOwner)
{
    for (const bool deleted : { false, true }) {
        SCOPED_TRACE(deleted ? "deleted" : "hidden");
        Focusable inside;
        inside.setSize(300, 200);
        auto dialog = std::make_unique<ModelWindow>("Amp", inside);
        dialog->show();
        EXPECT_TRUE(dialog->window.getPeer()->isFocused());
        EXPECT_FALSE(lower.hasKeyboardFocus(false));

        if (deleted)
            dialog.reset();
        else
            dialog->window.setVisible(false);
        pumpMessages();
        EXPECT_TRUE(lower.hasKeyboardFocus(false));
        EXPECT_TRUE(main.getPeer()->isFocused());
    }
}

// The musician went to another program while a window of ours was open:
// closing it leaves the keys there.
TEST_F(Console, AWindowThatClosesLeavesTheKeysWithAnotherProgramThatTookThem)
{
    Focusable inside;
    inside.setSize(300, 200);
    ModelWindow dialog("Amp", inside);
    dialog.show();
    ASSERT_TRUE(dialog.window.getPeer()->isFocused());

    OtherProgramWindow other;
    other.takeTheKeys();
    pumpMessages();
    dialog.window.setVisible(false);
    pumpMessages();
    EXPECT_TRUE(other.hasTheKeys());
    EXPECT_FALSE(main.getPeer()->isFocused());
}

// A modal window with a box of its own, as the rotary-speaker window with its
// "Load Failed" box: JUCE's answer to a click on a window a modal one blocks
// stacks the modal windows the wrong way round.
TEST_F(Console, AClickOnAnOwnerKeepsTheWindowsItOpenedAboveIt)
{
    juce::Component inside;
    inside.setSize(500, 400);
    ModelWindow window("Rotary", inside, juce::Point<int>(400, 200));
    auto& rotary = window.window;
    window.show(Windows::Options().modal());
    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Load Failed", "Could not read the file.");
    auto* box = shownBox();
    ASSERT_NE(box, nullptr);

    for (auto* clicked : { static_cast<juce::Component*>(&rotary), static_cast<juce::Component*>(&main) }) {
        SCOPED_TRACE(clicked->getName());
        click(*clicked);
        EXPECT_GT(stackPosition(rotary), stackPosition(main));
        EXPECT_GT(stackPosition(*box), stackPosition(rotary)) << "the box stays above the window that opened it";
        EXPECT_TRUE(box->getPeer()->isFocused());
    }

    box->triggerButtonClick("OK");
    pumpMessages();
    EXPECT_TRUE(rotary.getPeer()->isFocused()) << "the keys go back to the window the box was opened from";
    Windows::close(rotary);
    pumpMessages();
    EXPECT_TRUE(lower.hasKeyboardFocus(false));
}

// A box raised from a window that is not modal, as the Audio/MIDI dialog's
// "Erreur": the box takes the keys as it is made, and still belongs to the
// window that had them before.
TEST_F(Console, ABoxRaisedFromAWindowGivesTheKeysBackToIt)
{
    Focusable inside;
    inside.setSize(500, 400);
    ModelWindow window("Audio", inside, juce::Point<int>(400, 200));
    auto& dialog = window.window;
    window.show();
    inside.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(inside.hasKeyboardFocus(false));

    MessageBoxes::showMessage(juce::MessageBoxIconType::WarningIcon, "Erreur", "96 000 Hz n'est pas pris en charge.");
    auto* box = shownBox();
    ASSERT_NE(box, nullptr);
    click(dialog);
    EXPECT_GT(stackPosition(*box), stackPosition(dialog)) << "the box stays above the window it was raised from";
    EXPECT_TRUE(box->getPeer()->isFocused());

    box->triggerButtonClick("OK");
    pumpMessages();
    EXPECT_TRUE(inside.hasKeyboardFocus(false)) << "the window the box was raised from has the keys again";
    EXPECT_TRUE(dialog.getPeer()->isFocused());
}

// A click on another control of a window of ours chooses where the keys go:
// the model never takes them back for the control that had them.
TEST_F(Console, AClickInAWindowGivesTheKeysToTheControlClicked)
{
    juce::Component inside;
    Focusable first, second;
    inside.setSize(400, 300);
    first.setBounds(0, 0, 400, 150);
    second.setBounds(0, 150, 400, 150);
    inside.addAndMakeVisible(first);
    inside.addAndMakeVisible(second);
    ModelWindow window("Edit MIDI Mapping", inside);
    auto& dialog = window.window;
    window.show();
    first.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(first.hasKeyboardFocus(false));

    click(dialog, (second.getScreenBounds().getCentre() - dialog.getScreenPosition()).toFloat());
    for (int step = 0; step < 10; ++step) {
        clock.advance(20);
        pumpMessages();
    }
    EXPECT_TRUE(second.hasKeyboardFocus(false));
}

// The window system may give the keys to a menu's window as it shows, and
// JUCE asks for them back with the time of the musician's last click in the
// window that had them, which the server refuses once they moved since: when
// the menu ends, by a choice or dismissed, the keys go back all the same.
// A menu bar of one menu with one item, as the console's.
struct OneMenuBar : juce::MenuBarModel {
    juce::StringArray getMenuBarNames() override { return { "Help" }; }
    juce::PopupMenu getMenuForIndex(int, const juce::String&) override
    {
        juce::PopupMenu menu;
        menu.addItem(1, "User Manual...");
        return menu;
    }
    void menuItemSelected(int id, int) override { result = id; }
    std::optional<int> result;
};

// Whichever way the popup opened (the model's own menu, a combo box's list
// or a menu bar's menu, both opened by JUCE), its end by Escape or a choice
// hands the keys back to the manual, though the system gave them to the
// popup's window meanwhile.
TEST_F(Console, APopupThatEndsGivesTheKeysBackToTheManualThatHadThem)
{
    // The application's look, which tells the model of JUCE's own popups.
    MessageBoxes::DefaultLook look;
    juce::ComboBox banks;
    banks.addItem("Bank A", 1);
    banks.addItem("Bank B", 2);
    banks.setSelectedId(1, juce::dontSendNotification);
    banks.setMouseClickGrabsKeyboardFocus(false);
    banks.setBounds(10, 10, 120, 24);
    content.addAndMakeVisible(banks);
    OneMenuBar bar;
    juce::MenuBarComponent barComponent(&bar);
    barComponent.setBounds(200, 10, 300, 24);
    content.addAndMakeVisible(barComponent);
    pumpMessages();
    lower.grabKeyboardFocus();
    pumpMessages();

    std::optional<int> result;
    enum class Opener { model, comboBox, menuBar };
    struct Case {
        const char* name;
        Opener opener;
        std::vector<int> keys;
        int expected;  // the choice the opener saw
        int selected;  // the combo box's selection after it
    };
    const Case cases[] = {
        { "the model's menu dismissed", Opener::model, { juce::KeyPress::escapeKey }, 0, 1 },
        { "the model's menu, an item chosen", Opener::model, { juce::KeyPress::downKey, juce::KeyPress::returnKey }, 1, 1 },
        { "a list dismissed", Opener::comboBox, { juce::KeyPress::escapeKey }, 1, 1 },
        { "a list, the item already chosen", Opener::comboBox, { juce::KeyPress::returnKey }, 1, 1 },
        { "a list, another item", Opener::comboBox, { juce::KeyPress::downKey, juce::KeyPress::returnKey }, 2, 2 },
        { "a menu bar's menu dismissed", Opener::menuBar, { juce::KeyPress::escapeKey }, 0, 2 },
        { "a menu bar's item chosen", Opener::menuBar, { juce::KeyPress::downKey, juce::KeyPress::returnKey }, 1, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The request the last case made has given up, so this one's end
        // alone brings the keys back.
        clock.advance(WindowFocus::tryEveryMs * (WindowFocus::defaultTries + 1));
        pumpMessages();
        setLastUserEventTime(main, 1);
        result.reset();
        bar.result.reset();
        switch (c.opener) {
        case Opener::model: {
            juce::PopupMenu menu;
            menu.addItem(1, "Clear Mapping");
            Windows::showMenu(menu, juce::PopupMenu::Options().withTargetComponent(&lower),
                              [&](int r) { result = r; });
            break;
        }
        case Opener::comboBox: banks.showPopup(); break;
        case Opener::menuBar: barComponent.showMenu(0); break;
        }
        pumpMessages();
        juce::Component* menuWindow = nullptr;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* w = juce::Desktop::getInstance().getComponent(i); w != &main && w->isShowing())
                menuWindow = w;
        ASSERT_NE(menuWindow, nullptr);
        giveTheKeysAsTheSystemDoes(*menuWindow);
        ASSERT_FALSE(main.getPeer()->isFocused());

        for (const int key : c.keys)
            menuWindow->keyPressed(juce::KeyPress(key));
        pumpMessages();
        clock.advance(WindowFocus::tryEveryMs);
        pumpMessages();
        switch (c.opener) {
        case Opener::model: EXPECT_EQ(result, c.expected); break;
        case Opener::comboBox: break;
        case Opener::menuBar: EXPECT_EQ(bar.result.value_or(0), c.expected); break;
        }
        EXPECT_EQ(banks.getSelectedId(), c.selected);
        EXPECT_TRUE(main.getPeer()->isFocused());
        EXPECT_TRUE(lower.hasKeyboardFocus(false));
    }
    content.removeChildComponent(&barComponent);
    content.removeChildComponent(&banks);
}

// The organ's own file chooser: the file name field has the keys, Return
// chooses the name typed, Escape cancels even from the field.
TEST_F(Console, AChooserTakesTheNameTypedInItsFieldAndEscapeCancelsIt)
{
    TempDir folder;
    struct Case {
        const char* name;
        int key;
        juce::String chosen;
    };
    const Case cases[] = {
        { "Return", juce::KeyPress::returnKey, "Gospel" },
        { "Escape", juce::KeyPress::escapeKey, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        juce::FileChooser chooser("Save Leslie Preset", juce::File(folder.path()), "*.les", false);
        std::optional<juce::String> chosen;
        Windows::launch(chooser, juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                        [&](const juce::FileChooser& done) { chosen = done.getResult().getFileNameWithoutExtension(); });
        pumpMessages();
        auto* dialog = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE(dialog, nullptr);
        auto* focused = dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent());
        ASSERT_NE(focused, nullptr) << "a text field has the keys";
        type(*dialog, "Gospel");
        EXPECT_EQ(focused->getText(), "Gospel");
        dialog->getPeer()->handleKeyPress(juce::KeyPress(c.key));
        pumpMessages();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(juce::Component::getCurrentlyModalComponent(), nullptr) << "the chooser is gone";
        EXPECT_TRUE(lower.hasKeyboardFocus(false)) << "the manual that had the keys has them again";
    }
}

// A bare X server leaves what a closed window covered as it was until the
// window beneath draws it again.
TEST_F(Console, WhatAClosedBoxCoveredIsDrawnAgain)
{
    MessageBoxes::showMessage(juce::MessageBoxIconType::InfoIcon, "Bank Created", "New preset bank 'Jazz' has been created.");
    auto* box = shownBox();
    ASSERT_NE(box, nullptr);
    auto* under = box->getScreenBounds().getCentreY() < lower.getScreenY() ? &upper : &lower;
    main.getPeer()->performAnyPendingRepaintsNow();
    const int before = under->paints;

    box->triggerButtonClick("OK");
    pumpMessages();
    main.getPeer()->performAnyPendingRepaintsNow();
    EXPECT_GT(under->paints, before);
}

} // namespace
