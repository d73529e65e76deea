// The console's menus, keys and the commands that need no other window.
#include "ConsoleRig.h"
#include "CustomMidiKeyboard.h"
#include "DrawbarComponent.h"
#include "CorvantheUIComponent.h"
#include "HelpWindow.h"
#include "LeslieSwitch3Way.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "PictureKnob.h"
#include "RecordedBoxes.h"
#include "TestPaths.h"
#include "WaitLimit.h"
#include "common/FileOpener.h"
#include "dialogs/AdvancedSettingsDialog.h"
#include "dialogs/AmpSimLauncher.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "dialogs/LanguageManager.h"
#include "dialogs/LesliePreset.h"
#include "dialogs/LeslieSettingsLauncher.h"
#include "midi/MidiRecorder.h"
#include "midi/RecordWindow.h"
#include "remote/ConnectionIndicator.h"
#include "remote/QRCodeDialog.h"
#include "remote/TCPController.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

// Flattens a menu into pairs that can be compared with a table in one EXPECT_EQ; a separator
// becomes { 0, "-" }. On the way it checks that each item is enabled and unticked. Those checks
// are EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
// value.
std::vector<std::pair<int, juce::String>> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const auto& item = it.getItem();
        items.emplace_back(item.isSeparator ? 0 : item.itemID, item.isSeparator ? "-" : item.text);
        EXPECT_TRUE(item.isSeparator || item.isEnabled);
        EXPECT_FALSE(item.isTicked);
    }
    return items;
}

// A console on a running engine, past its first turn of the message loop.
class RunningConsole : public testing::Test, protected ConsoleRig {
protected:
    // GoogleTest builds a new fixture for each test, so every body below starts with its own
    // engine and console, and nothing recorded or opened by one test reaches the next.
    void SetUp() override { open(StartUp::pending); }
};

TEST(ConsoleMenus, NamesItemsAndSeparators)
{
    TempHome home;
    ManualScheduler clock;
    // Built on a null engine: the menu bar and its items must not depend on one.
    CorvantheUIComponent console(nullptr, clock);
    EXPECT_EQ(console.getMenuBarNames(), juce::StringArray({ "Options", "Record", "Advanced", "Help" }));
    using Items = std::vector<std::pair<int, juce::String>>;
    // One entry for each menu index, in menu bar order. The ids are the numbers menuItemSelected
    // receives, and the tests below pass them as bare numbers, so a changed id has to change there
    // too. The empty last entry is for index 4, one past the last menu.
    const Items expected[] = {
        { { 1, "Audio/MIDI..." }, { 0, "-" }, { 6, "MIDI Controls..." }, { 0, "-" }, { 17, "Show QR Code (Android Controller)..." } },
        { { 8, "Open Recorder..." } },
        { { 11, "Leslie Settings..." }, { 0, "-" }, { 12, "Amp & Cabinet..." } },
        { { 16, "Aide CorvantheV2 (F1)" }, { 0, "-" }, { 14, "User Manual..." }, { 0, "-" }, { 15, "About CorvantheV2..." } },
        {},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The menu is chosen by its index alone, which the meaningless name shows.
        EXPECT_EQ(itemsOf(console.getMenuForIndex(i, "ignored")), expected[i]);
    }
}

TEST(ConsoleMenus, CommandsWithoutAnEngineWarnAndUnknownOnesDoNothing)
{
    TempHome home;
    RecordedBoxes boxes;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // The audio settings and the amplifier both work on the engine, so with none each must raise
    // one warning instead of opening its window.
    for (int id : { 1, 12 }) {
        SCOPED_TRACE(id);
        // Emptied for each id, so the count of one below belongs to this command alone.
        boxes.clear();
        console.menuItemSelected(id, 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "Error");
        EXPECT_EQ(boxes.shown[0].box.message, "Audio engine not available.");
        EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
    }
    boxes.clear();
    // 99 belongs to no item, and 0 is what a JUCE popup menu returns when it is dismissed without
    // a choice.
    console.menuItemSelected(99, 0);
    console.menuItemSelected(0, 0);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(console.getHelpWindow(), nullptr);

    // The About box needs no engine, so this is the one command here that shows something other
    // than the warning.
    console.menuItemSelected(15, 3);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "About Corvanthe");
    EXPECT_TRUE(boxes.shown[0].box.message.contains("2.0.0"));
    EXPECT_TRUE(boxes.shown[0].box.message.contains("GNU General Public License, version 3 or later"));
}

TEST_F(RunningConsole, SpaceTogglesTheRotarySpeedAndRecordsIt)
{
    int callbacks = 0;
    // Replaces whatever handler the switch had, and the count must still be zero at the end. The
    // space key therefore moves the switch, sets the engine and records the move without going
    // through this callback; code hung on it alone would miss key presses.
    console->getLeslieSwitch().onPositionChanged = [&callbacks](LeslieSwitch3Way::Position) { ++callbacks; };
    console->getRecorder().startRecording();

    // Shift and Ctrl make no difference: each of the three presses toggles once.
    const juce::KeyPress presses[] = {
        juce::KeyPress(juce::KeyPress::spaceKey),
        juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0),
        juce::KeyPress(juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0),
    };
    const LeslieSwitch3Way::Position positions[] = { LeslieSwitch3Way::Fast, LeslieSwitch3Way::Slow, LeslieSwitch3Way::Fast };
    // Fast is recorded as controller value 127 and slow as 0, so the three presses give 127, 0,
    // 127.
    const int recorded[] = { 127, 0, 127 };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(console->keyPressed(presses[i]));
        EXPECT_EQ(console->getLeslieSwitch().position, positions[i]);
        // The switch and the engine have separate enums that are compared by number, so their
        // values must stay in step.
        EXPECT_EQ(static_cast<int>(engine.getRotarySpeed()), static_cast<int>(positions[i]));
        const auto events = console->getRecorder().getEvents();
        // One press adds exactly one event: after press i there are i + 1. It is fatal because
        // back() needs at least one event.
        ASSERT_EQ(events.size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(events.back().message.getChannel(), 1);
        EXPECT_EQ(events.back().message.getControllerNumber(), 1);
        EXPECT_EQ(events.back().message.getControllerValue(), recorded[i]);
    }
    EXPECT_EQ(callbacks, 0);
    // False tells JUCE that the key was not used here, which leaves it free for other handlers.
    EXPECT_FALSE(console->keyPressed(juce::KeyPress('a')));

    // Stopped, the switch still moves and the move is still recorded.
    engine.stop();
    EXPECT_TRUE(console->keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_EQ(console->getLeslieSwitch().position, LeslieSwitch3Way::Slow);
    // The engine keeps the Fast of the third press, while the switch already shows Slow.
    EXPECT_EQ(engine.getRotarySpeed(), CorvantheAudioEngine::RotarySpeed::Fast);
    EXPECT_EQ(console->getRecorder().getNumEvents(), 4);
}

namespace {

// The first child of a kind anywhere in a window.
template <class Child>
Child* childOf(juce::Component& parent)
{
    // Searches depth first: a child is tested before its own descendants, and its whole subtree
    // before the next sibling. The parent itself is not tested, and null means that nothing below
    // it is of this kind.
    for (auto* child : parent.getChildren()) {
        if (auto* found = dynamic_cast<Child*>(child))
            return found;
        if (auto* found = childOf<Child>(*child))
            return found;
    }
    return nullptr;
}

} // namespace

// The help says what the computer keys do: the single keys it names are the
// very keys a manual with the keys plays, none more, none fewer (no letter
// said to work the rotary speaker while it plays a note), and it names the
// console's own two keys with what they do.
TEST(ConsoleHelp, TheKeysTheHelpNamesAreTheKeysAManualPlays)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // A key is a word of exactly one character in the help text, split at spaces only, so "F1" and
    // "Espace" are not taken for one. The limit of 128 keeps out accented one-letter words such as
    // the French "à". A plain letter standing alone in a sentence would be counted as a key, and
    // one with a comma attached would be missed.
    std::set<juce::juce_wchar> named;
    for (const auto& line : juce::StringArray::fromLines(HelpWindow::helpText))
        for (const auto& token : juce::StringArray::fromTokens(line, " ", ""))
            if (token.length() == 1 && token[0] < 128
                && (juce::CharacterFunctions::isLetter(token[0]) || token[0] == ';'))
                named.insert(juce::CharacterFunctions::toLowerCase(token[0]));
    // Both manuals are held to the same set, so a key that works on only one of them fails.
    for (int manual = 0; manual < 2; ++manual) {
        SCOPED_TRACE(manual);
        std::set<juce::juce_wchar> played;
        // Tries each printable ASCII character except the space. Digits and signs are tried as
        // well, so a manual that began to play one of them would fail here even though the help's
        // scan gathers only letters and ";".
        for (juce::juce_wchar c = 33; c < 127; ++c)
            if (console.getManualKeyboard(manual).keyPressed(juce::KeyPress(static_cast<int>(c), 0, 0)))
                played.insert(juce::CharacterFunctions::toLowerCase(c));  // a key is a key whatever its case
        EXPECT_EQ(named, played);
    }
    const auto lines = juce::StringArray::fromLines(HelpWindow::helpText);
    // Finds the line whose first word is the key. The space added after the key keeps "F1" from
    // matching a line about "F10"; an empty string means that no line has it, which fails the
    // checks below.
    const auto lineOf = [&](const char* key) {
        for (const auto& line : lines)
            if (line.trimStart().startsWith(juce::String(key) + " "))
                return line;
        return juce::String();
    };
    EXPECT_TRUE(lineOf("Espace").contains("vitesse")) << "Space turns the rotary speed";
    EXPECT_TRUE(console.keyPressed(juce::KeyPress(juce::KeyPress::spaceKey)));
    EXPECT_TRUE(lineOf("F1").isNotEmpty()) << "F1 opens this help";
    EXPECT_TRUE(console.keyPressed(juce::KeyPress(juce::KeyPress::F1Key)));
    EXPECT_NE(console.getHelpWindow(), nullptr);
}

// The help leads only where the console goes: every "menu → item" it gives
// is an item of that menu of the menu bar, the menus it lists are the menu
// bar's, and it counts the drawbars the console has.
TEST(ConsoleHelp, TheHelpNamesTheMenusAndDrawbarsTheConsoleHas)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    const auto names = console.getMenuBarNames();
    // Hides the function of the same name above and returns only the texts, since the help gives
    // no ids; separators have no text and drop out. The name must be one of the menu bar's,
    // because indexOf gives -1 for others; the callers below see to that.
    const auto itemsOf = [&](const juce::String& menu) {
        juce::StringArray items;
        const auto shown = console.getMenuForIndex(names.indexOf(menu), menu);
        for (juce::PopupMenu::MenuItemIterator it(shown); it.next();)
            if (it.getItem().text.isNotEmpty())
                items.add(it.getItem().text);
        return items;
    };
    const auto arrow = juce::String::fromUTF8(" \xe2\x86\x92 ");
    // The page as shipped, beside the language files.
    const auto page = shippedLanguagesFolder().getSiblingFile("resources").getChildFile("help.html").loadFileAsString();
    // A file that can't be read loads as an empty string, so this stops the test before many
    // misleading failures, and before the check that a text is absent could pass on nothing.
    ASSERT_TRUE(page.contains("<h2>Menus</h2>"));
    // Counts the lines really compared; without it the loop would pass even if the help lost all
    // its arrows.
    int paths = 0;
    for (const auto& line : juce::StringArray::fromLines(HelpWindow::helpText)) {
        if (!line.contains(arrow))
            continue;
        // A line of the form "Options → Audio/MIDI... pour ..." gives the menu "Options" and the
        // item "Audio/MIDI...". The item must match the menu's text whole, its dots included.
        const auto menu = line.upToFirstOccurrenceOf(arrow, false, false).trim();
        const auto item = line.fromFirstOccurrenceOf(arrow, false, false).upToFirstOccurrenceOf(" pour", false, false).trim();
        if (!names.contains(menu))
            continue;  // the bank list's items, not a menu's
        SCOPED_TRACE(line);
        ++paths;
        EXPECT_TRUE(itemsOf(menu).contains(item)) << itemsOf(menu).joinIntoString(" | ");
    }
    EXPECT_GE(paths, 2) << "the help leads to the settings and to the manual";
    // The help must list the menus in menu bar order, as "Options, Record, Advanced, Help".
    EXPECT_TRUE(HelpWindow::helpText.contains(names.joinIntoString(", ")));
    EXPECT_FALSE(HelpWindow::helpText.contains("Fichiers")) << "no such menu";
    // A std::function, because the lambda has to call itself by name. It counts drawbars at every
    // depth, so it doesn't matter which panel holds them.
    std::function<int(juce::Component&)> drawbarsIn = [&](juce::Component& parent) {
        int found = 0;
        for (auto* child : parent.getChildren())
            found += (dynamic_cast<DrawbarComponent*>(child) != nullptr ? 1 : 0) + drawbarsIn(*child);
        return found;
    };
    // Ties the number written in both texts below to the console itself: a change in the number of
    // drawbars stops here first.
    ASSERT_EQ(drawbarsIn(console), 21);
    for (const auto* text : { &HelpWindow::helpText, &page }) {
        SCOPED_TRACE(text == &page ? "manual" : "help window");
        EXPECT_TRUE(text->contains("21 tirettes de neuf positions"));
        EXPECT_FALSE(text->contains("8 tirettes"));
    }
    // The other direction from the loop over the help's lines: there each path must exist in a
    // menu, here each menu and item must appear in the page. The page is HTML, so "Amp &
    // Cabinet..." is looked for with its ampersand escaped.
    for (const auto& menu : names) {
        SCOPED_TRACE(menu);
        EXPECT_TRUE(page.contains("<li><b>" + menu + "</b>"));
        for (const auto& item : itemsOf(menu))
            EXPECT_TRUE(page.contains("<i>" + item.replace("&", "&amp;") + "</i>")) << item;
    }
}

TEST(ConsoleHelp, F1ShowsTheHelpTextOnceAndAgainAfterClosing)
{
    TempHome home;
    ManualScheduler clock;
    CorvantheUIComponent console(nullptr, clock);
    // The Ctrl held here must not keep F1 from opening the help.
    EXPECT_TRUE(console.keyPressed(juce::KeyPress(juce::KeyPress::F1Key, juce::ModifierKeys::ctrlModifier, 0)));
    auto* window = console.getHelpWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->getName(), "Corvanthe - Aide");
    auto* editor = childOf<juce::TextEditor>(*window);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isReadOnly());
    EXPECT_EQ(editor->getText(), HelpWindow::helpText);
    EXPECT_TRUE(editor->getText().contains(juce::String::fromUTF8("Le p\xc3\xa9" "dalier se joue \xc3\xa0 la souris")));
    EXPECT_TRUE(editor->getText().contains(juce::String::fromUTF8("Options \xe2\x86\x92 Audio/MIDI")));
    // Taken from the first window and compared after the reopening below, which must come back at
    // the same place and size.
    const auto bounds = window->getBounds();

    // Item 16 is the menu's way to the same command as F1.
    console.menuItemSelected(16, 3);
    EXPECT_EQ(console.getHelpWindow(), window) << "a visible window is brought forward, not replaced";
    window->closeButtonPressed();
    EXPECT_FALSE(window->isVisible());
    console.keyPressed(juce::KeyPress(juce::KeyPress::F1Key));
    // Asked for anew and not through the old pointer, so the test holds whether the console shows
    // the same window again or builds another.
    ASSERT_NE(console.getHelpWindow(), nullptr);
    EXPECT_TRUE(console.getHelpWindow()->isVisible());
    EXPECT_EQ(console.getHelpWindow()->getBounds(), bounds);

    // Without a window manager there is no title bar to close it by: Escape,
    // from the text too, and its own button close it.
    const std::pair<const char*, std::function<void(HelpWindow&)>> closings[] = {
        { "Escape", [](HelpWindow& w) { w.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)); } },
        { "Escape in the text",
          [](HelpWindow& w) {
              // With the focus in the text, Escape reaches the editor first; the window closes
              // only if the key gets past it.
              childOf<juce::TextEditor>(w)->grabKeyboardFocus();
              w.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey));
          } },
        { "its close button", [](HelpWindow& w) { childOf<juce::TextButton>(w)->triggerClick(); } },
    };
    for (const auto& [name, close] : closings) {
        SCOPED_TRACE(name);
        // Each way of closing starts from a window opened again, as the one before has left it
        // hidden.
        console.keyPressed(juce::KeyPress(juce::KeyPress::F1Key));
        auto* shown = console.getHelpWindow();
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->isVisible());
        close(*shown);
        // triggerClick only posts the click as a message, so the button's way of closing takes
        // effect when the loop runs.
        pumpMessages();
        // Reads the window after it was closed, which holds only as long as closing hides the
        // window and does not delete it.
        EXPECT_FALSE(shown->isVisible());
    }
    // The last closing left the window hidden, so it is opened once more for the picture.
    console.keyPressed(juce::KeyPress(juce::KeyPress::F1Key));

    // Kept as an artefact: the accented letters need a font that has them.
    const auto shot = console.getHelpWindow()->createComponentSnapshot(console.getHelpWindow()->getLocalBounds());
    const auto folder = artefactsFolder();
    folder.createDirectory();
    juce::FileOutputStream out(folder.getChildFile("help-window.png"));
    // A JUCE FileOutputStream opens an existing file at its end. Without going back to the start
    // and cutting the file, a second run would add its picture behind the old one.
    out.setPosition(0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream(shot, out);
}

bool waitForFile(const juce::File& f)
{
    // The opener is a separate process that writes later than the call returns, so the test has to
    // wait for its file; an empty file doesn't count as written.
    return waitUntil([&f] { return f.existsAsFile() && f.getSize() > 0; });
}

TEST(ConsoleHelp, HelpPageGoesToTheDesktopOpenerAsOneArgumentWithoutAShell)
{
    TempDir dir;
    // The script fills a file with ".tmp" added to this name and then renames it, so the record
    // appears under its own name only once every argument is in it.
    const auto record = juce::File(dir.file("arguments"));
    // A fake opener on PATH that writes each argument on a line of its own.
    dir.write("bin/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record.getFullPathName().toStdString()
                                  + ".tmp'\nmv '" + record.getFullPathName().toStdString() + ".tmp' '"
                                  + record.getFullPathName().toStdString() + "'\n");
    juce::File(dir.file("bin/xdg-open")).setExecutePermission(true);
    // The folder's name is a shell command substitution. A shell that expanded the path would run
    // it and leave a file "pwned" in the current folder, which is why that folder is set to the
    // temporary one below.
    const auto page = juce::File(dir.write("$(touch pwned)/resources/help.html", "<html></html>"));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    // The fake folder goes in front, so its xdg-open is found before an installed one; the rest of
    // PATH stays because the script calls mv.
    setenv("PATH", (dir.file("bin") + ":" + oldPath.toStdString()).c_str(), 1);
    const auto oldCwd = juce::File::getCurrentWorkingDirectory();
    juce::File(dir.path()).setAsCurrentWorkingDirectory();

    RecordedBoxes boxes;
    CorvantheUIComponent::openHelpPage(page);
    ASSERT_TRUE(waitForFile(record));
    // The path contains a space, so if it were split into words the record would have more than
    // one line.
    EXPECT_EQ(record.loadFileAsString(), page.getFullPathName() + "\n");
    EXPECT_FALSE(juce::File(dir.file("pwned")).exists());
    EXPECT_TRUE(boxes.shown.empty());

    // The current folder and PATH belong to the whole process, so both are put back for the tests
    // that follow, and before the temporary folder goes.
    oldCwd.setAsCurrentWorkingDirectory();
    setenv("PATH", oldPath.toRawUTF8(), 1);
}

struct OpenerCase {
    const char* name;
    const char* script;  // the desktop opener on PATH; none when null
    const char* reason;  // the end of the box's text; no box when null
};

TEST(ConsoleHelp, AMissingOrFailingOpenerIsSaidInABox)
{
    const OpenerCase cases[] = {
        { "no opener on PATH", nullptr, "The desktop's opener (xdg-open) was not found." },
        { "an opener that fails", "#!/bin/sh\nexit 4\n",
          "The desktop's opener (xdg-open) ended with code 4: no program could show the page." },
        { "an opener that opens", "#!/bin/sh\nexit 0\n", nullptr },
    };
    const auto oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Made even when there is no script, so the first case searches a folder that exists but
        // is empty.
        juce::File(dir.file("bin")).createDirectory();
        if (c.script != nullptr) {
            dir.write("bin/xdg-open", c.script);
            juce::File(dir.file("bin/xdg-open")).setExecutePermission(true);
        }
        const auto page = juce::File(dir.write("resources/help.html", "<html></html>"));
        // Only the test's folder is on PATH, so an installed xdg-open can't answer for the missing
        // one. The scripts still run, as they name /bin/sh in full and use nothing but the
        // built-in exit.
        setenv("PATH", dir.file("bin").c_str(), 1);
        RecordedBoxes boxes;
        ManualScheduler clock;
        CorvantheUIComponent::openHelpPage(page, clock);
        // The watch on the opener ends when the opener does.
        waitUntil([&clock] { return clock.numPending() == 0; }, [&clock] { clock.advance(100); });
        // Restored before the checks, so that neither a failed ASSERT nor the continue below can
        // leave the shortened PATH to later tests.
        setenv("PATH", oldPath.toRawUTF8(), 1);
        EXPECT_EQ(clock.numPending(), 0u) << "the opener ended";
        if (c.reason == nullptr) {
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        // One box for one failure: a watch that reported again at each later look would show here.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ(boxes.shown[0].box.title, "Help Page Not Opened");
        EXPECT_EQ(boxes.shown[0].box.message,
                  "The help page could not be opened:\n" + page.getFullPathName() + "\n\n" + c.reason);
    }
}

TEST(ConsoleHelp, MissingHelpPageSaysWhereItWasLookedFor)
{
    TempDir dir;
    RecordedBoxes boxes;
    bool opened = false;
    // Stands in for the desktop's opener and only notes that it was called. It refers to a local
    // variable, so it has to be taken out again before the test ends.
    FileOpener::setOpener([&opened](const juce::File&, const FileOpener::Failure&) { opened = true; });
    // The path is only named and no file is written there, which is the case under test.
    const auto page = juce::File(dir.file("resources/help.html"));
    CorvantheUIComponent::openHelpPage(page);
    FileOpener::setOpener({});
    // The page's existence is checked before the opener is asked, so the user gets this box and
    // not the opener's failure.
    EXPECT_FALSE(opened);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Help File Not Found");
    EXPECT_EQ(boxes.shown[0].box.message, "The help file could not be found at:\n" + page.getFullPathName()
                                              + "\n\nPlease ensure the resources folder is in the same directory as the application.");
}

} // namespace

namespace {

bool canConnect(int port)
{
    // The socket closes when the function returns, so a probe leaves no connection behind. The
    // last argument of connect is a limit of 1000 ms, so a port that doesn't answer can't hang the
    // test.
    juce::StreamingSocket socket;
    return socket.connect("127.0.0.1", port, 1000);
}

TEST(ConsoleRemote, ServerListensOnlyOncePairingIsShownAndStopsWithTheConsole)
{
    ConsoleRig rig;
    rig.open(ConsoleRig::StartUp::pending);
    // A reference to the rig's own pointer, so the reset below destroys the console itself while
    // the rig lives on.
    auto& console = rig.console;
    // On a console 1200 wide, as the window test expects, the dot ends at 1195 and so keeps 5
    // pixels from the right edge as well as from the top.
    EXPECT_EQ(console->getConnectionIndicator().getBounds(), juce::Rectangle<int>(1175, 5, 20, 20));
    EXPECT_FALSE(console->getRemoteServer().isRunning());

    // The dot's click opens the pairing dialog, which starts the server.
    console->getConnectionIndicator().onClick();
    pumpMessages();
    ASSERT_TRUE(console->getRemoteServer().isRunning());
    EXPECT_TRUE(corvanthe::isQRCodeDialogOpen());
    // Read while the server runs, because after the reset there is no console left to ask.
    const int port = console->getRemoteServer().getBoundPort();
    EXPECT_TRUE(canConnect(port));

    console.reset();
    // Destroying the console must take the pairing dialog with it and free the port; a dialog or
    // listener that outlived it would show in these two checks.
    EXPECT_FALSE(corvanthe::isQRCodeDialogOpen());
    EXPECT_FALSE(canConnect(port));
}

} // namespace

namespace {

TEST(ConsoleRotary, LastPresetIsAppliedOnceTwoSecondsAfterStart)
{
    ConsoleRig rig;
    auto preset = LesliePreset::createFastRotation();
    const juce::File file(rig.device.home().tree().file("fast.les"));
    ASSERT_TRUE(preset.saveToFile(file).wasOk());
    // The preset and the path to it are stored before the console opens, so that its start-up can
    // find them.
    AdvancedSettingsDialog::saveLastPresetPath(file.getFullPathName());

    auto& console = rig.open(ConsoleRig::StartUp::pending);
    const float before = console.getLeslieController().getHornRPMSlow();
    // The preset's value is narrowed to float, the type the controller returns, before the two are
    // compared.
    const float wanted = static_cast<float>(preset.getValue(LeslieParameters::hornRpmSlow));
    ASSERT_NE(before, wanted) << "the fixture must differ from the defaults";
    // 1999 ms and then 1 more pin the delay to exactly 2000 ms: a preset applied earlier fails the
    // first check, and one applied later the second.
    rig.clock.advance(1999);
    EXPECT_EQ(console.getLeslieController().getHornRPMSlow(), before);
    rig.clock.advance(1);
    EXPECT_FLOAT_EQ(console.getLeslieController().getHornRPMSlow(), wanted);
}

// The knobs draw their names. Built as "High", "Mid" and "Low", the equaliser
// knobs read "Treble", "Middle" and "Bass" from the first turn of the message
// loop on, in either language (the console's own texts), and every label fits
// its knob's width.
TEST(ConsoleTexts, KnobLabelsChangeOnTheFirstLoopTurnAndFit)
{
    const std::pair<const char*, const char*> knobs[] = {
        { "vibratoType", "Vib Type" }, { "keyclick", "Keyclick" }, { "reverb", "Reverb" },
        { "expression", "Expression" }, { "expressionCurve", "Exp Curve" }, { "eqHigh", "Treble" },
        { "eqMid", "Middle" },         { "eqLow", "Bass" },
    };
    for (const char* language : { "fr", "en" }) {
        SCOPED_TRACE(language);
        // A new home for each language, so the second round doesn't start from the first one's
        // stored preferences.
        TempHome home;
        // Both preferences are saved before the console is built, and the ASSERT below confirms
        // that it took them up; otherwise the round for one language could pass while showing the
        // other.
        LanguageManager::saveCustomDirectoryPreference(shippedLanguagesFolder().getFullPathName());
        LanguageManager::saveLanguagePreference(language);
        ManualScheduler clock;
        CorvantheUIComponent console(nullptr, clock);
        ASSERT_EQ(console.getLanguageManager().getCurrentLanguage(), language);
        // Each id must name a control whose widget is a PictureKnob.
        const auto knob = [&console](const char* id) -> PictureKnob& {
            return *dynamic_cast<PictureKnob*>(console.getWidgets().findControl(id)->widget);
        };
        // Takes a picture of the label's strip only, so a change in the knob's drawing below it
        // can't pass for a new label.
        const auto labelRow = [&](const char* id) {
            auto& k = knob(id);
            return k.createComponentSnapshot(k.getLocalBounds().withHeight(PictureKnob::labelHeight), false);
        };
        // Checked before any message is handled, when the knobs still have the names they were
        // built with.
        EXPECT_EQ(knob("eqHigh").getName(), "High");
        EXPECT_EQ(knob("eqMid").getName(), "Mid");
        EXPECT_EQ(knob("eqLow").getName(), "Low");
        const auto highBefore = labelRow("eqHigh");

        pumpMessages();
        for (const auto& [id, text] : knobs) {
            SCOPED_TRACE(id);
            auto& k = knob(id);
            EXPECT_EQ(k.getName(), text);
            // Measured in the knob's own label font, with two pixels of its width kept free.
            EXPECT_LE(k.getLabelFont().getStringWidthFloat(k.getName()), static_cast<float>(k.getWidth() - 2));
        }
        EXPECT_EQ(console.getPanicButton().getButtonText(), "Panic!");
        const auto highAfter = labelRow("eqHigh");
        // getName shows only the stored text, so the pixels are compared to prove that the painted
        // label follows it. One differing pixel is enough and ends both loops.
        bool redrawn = false;
        for (int y = 0; y < highAfter.getHeight() && !redrawn; ++y)
            for (int x = 0; x < highAfter.getWidth() && !redrawn; ++x)
                redrawn = highAfter.getPixelAt(x, y) != highBefore.getPixelAt(x, y);
        EXPECT_TRUE(redrawn) << "the knob draws its new name";
    }
}

TEST_F(RunningConsole, RotarySettingsWindowOpensOnce)
{
    console->menuItemSelected(11, 2);
    auto* window = console->getLeslieSettings().getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The second choice must find the window already open; the same pointer shows that no other
    // was built in its place.
    console->menuItemSelected(11, 2);
    EXPECT_EQ(console->getLeslieSettings().getWindow(), window);
}

} // namespace

namespace {

TEST_F(RunningConsole, MenuOpensOneSettingsAndOneAmplifierWindow)
{
    // The same ids 1 and 12 that only warn without an engine open their windows here. The launcher
    // is checked before it is asked for its dialog, as either may be null.
    console->menuItemSelected(1, 0);
    ASSERT_NE(console->getAudioMidiSettings(), nullptr);
    auto* dialog = console->getAudioMidiSettings()->getDialog();
    ASSERT_NE(dialog, nullptr);
    console->menuItemSelected(1, 0);
    EXPECT_EQ(console->getAudioMidiSettings()->getDialog(), dialog) << "brought forward, not replaced";

    console->menuItemSelected(12, 2);
    ASSERT_NE(console->getAmpSim(), nullptr);
    EXPECT_NE(console->getAmpSim()->getDialog(), nullptr);
}

} // namespace

namespace {

TEST_F(RunningConsole, OneRecorderWindowOnTheConsolesRecorder)
{
    console->menuItemSelected(8, 1);
    auto* window = console->getRecordWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // Chosen again while the window is open, the item must keep that window and not replace it.
    console->menuItemSelected(8, 1);
    EXPECT_EQ(console->getRecordWindow(), window);
}

} // namespace
