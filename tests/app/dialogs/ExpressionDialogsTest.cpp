// The expression pedal's range and its link to the equaliser: the dialogs'
// checks and texts, and their modal windows opened, saved, cancelled, closed
// and reopened the console's way.
#include "dialogs/ExpressionRangeLauncher.h"
#include "dialogs/ExpressionToEQLauncher.h"
#include "midi/ConsoleMidiHandlers.h"

#include "DialogTestSupport.h"
#include "LabelFit.h"
#include "ReadOnlyFolder.h"
#include "TempFiles.h"
#include "RotaryKnobComponent.h"
#include "WidgetBoard.h"

namespace {

// Both fixtures add nothing to the shared one; they only group the tests by dialog.
class ExpressionRange : public DialogTest {};
class ExpressionToEQ : public DialogTest {};

// The notifications are synchronous, so the dialog has checked the range by the time this returns,
// with no messages to pump. The minimum goes first, which may pass through an invalid state: from
// 40..50 to 64..64 the dialog sees 64..50 for a moment, and only the second call settles it.
void setRange(ExpressionRangeDialog& dialog, int min, int max)
{
    dialog.minSlider.setValue(min, juce::sendNotificationSync);
    dialog.maxSlider.setValue(max, juce::sendNotificationSync);
}

TEST_F(ExpressionRange, SaveOnlyForAMaximumNotBelowTheMinimum)
{
    struct Case {
        int min, max;
        bool valid;
    };
    // Equal limits are valid at the bottom and in the middle of the scale. The pairs 1..0 and
    // 127..126 miss by a single step, one at each end.
    const Case cases[] = { { 0, 0, true }, { 64, 64, true }, { 10, 100, true }, { 0, 127, true },
                           { 90, 80, false }, { 1, 0, false }, { 127, 126, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(juce::String(c.min) + ".." + juce::String(c.max));
        // A fresh dialog for each case, valid at 40..50, so an error left by the case before
        // cannot colour the result.
        ExpressionRangeDialog dialog(language, 40, 50);
        int saved = 0, cancelled = 0;
        dialog.onSave = [&] { ++saved; };
        dialog.onCancel = [&] { ++cancelled; };
        setRange(dialog, c.min, c.max);
        EXPECT_EQ(dialog.getErrorLabel().isVisible(), !c.valid);
        EXPECT_EQ(dialog.getSaveButton().isEnabled(), c.valid);
        EXPECT_EQ(dialog.getMinValueLabel().getText(), juce::String(c.min));
        EXPECT_EQ(dialog.getMaxValueLabel().getText(), juce::String(c.max));
        // The click is posted even when the button is disabled and is dropped only when handled,
        // so a count of 0 shows that an invalid range cannot get through to onSave.
        dialog.getSaveButton().triggerClick();
        pumpMessages();
        EXPECT_EQ(saved, c.valid ? 1 : 0);
        EXPECT_EQ(cancelled, 0);
    }
}

TEST_F(ExpressionRange, AStoredRangeUpsideDownCannotBeSavedUntilCorrected)
{
    // The dialog takes the stored values as they are, neither swapping nor clamping them, and must
    // show the error before a slider moves.
    ExpressionRangeDialog dialog(language, 100, 20);
    int saved = 0;
    dialog.onSave = [&] { ++saved; };
    pumpMessages();
    EXPECT_TRUE(dialog.getErrorLabel().isVisible());
    EXPECT_EQ(dialog.getErrorLabel().getText(), "Error: Min must be <= Max");
    EXPECT_FALSE(dialog.getSaveButton().isEnabled());
    dialog.getSaveButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(saved, 0);

    // Raising the maximum from 20 to 100 makes both limits equal, the smallest correction that
    // allows saving.
    dialog.maxSlider.setValue(100, juce::sendNotificationSync);
    EXPECT_FALSE(dialog.getErrorLabel().isVisible());
    EXPECT_TRUE(dialog.getSaveButton().isEnabled());
    EXPECT_TRUE(dialog.validate());
}

// settings.xml as the settings dialog leaves it, with the inputs and the
// device a range save must not touch.
const char* const storedSettings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
    "<CorvantheSettings EnableConsoleLogs=\"1\" AutoDetectMidi=\"0\" ExpressionMin=\"0\" ExpressionMax=\"127\">\n"
    "  <Audio sampleRate=\"44100\" bufferSize=\"128\" outputDevice=\"Front speakers\" deviceId=\"2\" audioAPI=\"ALSA\"\n"
    "         exclusiveMode=\"0\" targetLatency=\"10\"/>\n"
    "  <MIDI>\n"
    "    <Input id=\"1\" name=\"Upper keys\"/>\n"
    "    <Input id=\"0\" name=\"Pedals\"/>\n"
    "  </MIDI>\n"
    "</CorvantheSettings>\n";

TEST_F(ExpressionRange, SaveWritesOnlyTheTwoAttributesAndClosesTheWindow)
{
    writeSettings(storedSettings);
    ExpressionRangeLauncher launcher(language, &settings);
    // Keeps each call with its values, so one comparison later proves both the numbers and that
    // the owner was told exactly once.
    std::vector<std::pair<int, int>> saved;
    launcher.onSaved = [&](int min, int max) { saved.emplace_back(min, max); };
    launcher.show(0, 127);
    auto* window = launcher.getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Expression Pedal Range");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isCurrentlyModal());
    EXPECT_FALSE(window->isResizable());
    EXPECT_EQ(window->getWidth(), 400);
    EXPECT_EQ(window->getHeight(), 280) << "the window's own size, its title bar included";

    setRange(*launcher.getDialog(), 10, 100);
    // click() runs the handler inside this call, unlike triggerClick, which posts. That makes the
    // state between the save and the next turn of the loop visible: the window hidden and no
    // longer modal, but still held by the launcher.
    click(launcher.getDialog()->getSaveButton());
    EXPECT_FALSE(window->isVisible()) << "hidden at once";
    EXPECT_FALSE(window->isCurrentlyModal());
    EXPECT_EQ(launcher.getWindow(), window) << "deleted on the next turn of the loop, not inside its own Save";
    pumpMessages();
    EXPECT_EQ(launcher.getWindow(), nullptr);

    EXPECT_EQ(saved, (std::vector<std::pair<int, int>> { { 10, 100 } }));
    // The expected document is the stored text with just two values replaced, so a device, input
    // or flag lost or altered by the save shows as a difference.
    const auto expected = juce::parseXML(juce::String(storedSettings)
                                             .replace("ExpressionMin=\"0\"", "ExpressionMin=\"10\"")
                                             .replace("ExpressionMax=\"127\"", "ExpressionMax=\"100\""));
    const auto written = juce::parseXML(readSettings());
    ASSERT_NE(written, nullptr);
    // Both sides are compared as parsed XML, so line breaks and indentation may differ. The false
    // keeps the order of attributes significant.
    EXPECT_TRUE(written->isEquivalentTo(expected.get(), false)) << readSettings();
    // A temporary file left behind would make this count 2.
    EXPECT_EQ(settingsFile().getParentDirectory().getNumberOfChildFiles(juce::File::findFiles), 1)
        << "written through a temporary file renamed over it";
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ExpressionRange, CancelAndTheCloseWaysStoreNothingAndTheNextShowOpensAFreshWindow)
{
    writeSettings(storedSettings);
    ExpressionRangeLauncher launcher(language, &settings);
    int saved = 0;
    launcher.onSaved = [&](int, int) { ++saved; };
    // The three ways out without saving: the Cancel button, the close button of the title bar and
    // the Escape key. Each gets both the window and the dialog, so that one table can hold them
    // all.
    const std::function<void(HidingDialogWindow&, ExpressionRangeDialog&)> closeWays[] = {
        [](HidingDialogWindow&, ExpressionRangeDialog& dialog) { click(dialog.getCancelButton()); },
        [](HidingDialogWindow& window, ExpressionRangeDialog&) { window.closeButtonPressed(); },
        [](HidingDialogWindow& window, ExpressionRangeDialog&) {
            // Called through Component, where keyPressed is public; being virtual, it still
            // reaches the window's own handling.
            static_cast<juce::Component&>(window).keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
        },
    };
    for (size_t way = 0; way < std::size(closeWays); ++way) {
        SCOPED_TRACE(way);
        // Each round opens at 20 and 30 again. From the second round on, this also proves that the
        // 25 entered in the closed window was thrown away.
        launcher.show(20, 30);
        auto* window = launcher.getWindow();
        auto* dialog = launcher.getDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(static_cast<int>(dialog->minSlider.getValue()), 20);
        EXPECT_EQ(static_cast<int>(dialog->maxSlider.getValue()), 30);
        dialog->minSlider.setValue(25, juce::sendNotificationSync);
        // While a window shows, the values given to show() are ignored: 0 and 0 must not replace
        // the 25 just entered.
        launcher.show(0, 0);
        EXPECT_EQ(launcher.getWindow(), window) << "a window that shows is brought forward";
        EXPECT_EQ(static_cast<int>(dialog->minSlider.getValue()), 25) << "with its edits";

        closeWays[way](*window, *dialog);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isCurrentlyModal());
        pumpMessages();
    }
    EXPECT_EQ(saved, 0);
    // Compared as raw text, so even a rewrite with the same content in another layout would fail.
    EXPECT_EQ(readSettings(), storedSettings);
    EXPECT_TRUE(boxes.shown.empty());
}

// A save closes its window; a new one opened before the loop turns must
// survive the deletion posted for the old one.
TEST_F(ExpressionRange, ThePostedDeletionTakesOnlyTheWindowThatWasClosed)
{
    ExpressionRangeLauncher launcher(language, &settings);
    launcher.show(0, 127);
    // The save hides this window and posts its deletion, which is still waiting when the next line
    // opens another.
    click(launcher.getDialog()->getSaveButton());
    launcher.show(5, 6);
    auto* second = launcher.getWindow();
    pumpMessages();
    // Stops here on a mismatch, since the lines below use the pointer and a deletion that took the
    // wrong window would leave it dangling.
    ASSERT_EQ(launcher.getWindow(), second);
    EXPECT_TRUE(second->isVisible());
    EXPECT_TRUE(second->isCurrentlyModal());
    click(launcher.getDialog()->getCancelButton());
}

TEST_F(ExpressionRange, ALaunchedWindowGoesWithItsLauncher)
{
    // The launcher is made without a settings manager, which it has to accept.
    auto launcher = std::make_unique<ExpressionRangeLauncher>(language, nullptr);
    launcher->show(0, 127);
    click(launcher->getDialog()->getSaveButton());
    // The deletion posted by the save is still in the queue when the launcher goes. Handling it
    // afterwards must not reach into the destroyed launcher, and no modal window may stay behind
    // to block the others.
    launcher.reset();
    pumpMessages();
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Every refusal says which file and why, and the range still reaches the
// console for as long as it runs.
TEST_F(ExpressionRange, AFailedSaveNamesTheFileAndWhyAndTheRangeStillReachesTheOwner)
{
    // breakWriting damages the settings folder and returns whatever has to stay alive while the
    // damage lasts, or null where nothing has to be held. reason is the start of the third line of
    // the box.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ReadOnlyFolder>()> breakWriting;
        const char* reason;
    };
    const Case cases[] = {
        { "a file where the folder should be", [] { makeSettingsUnwritable(); return nullptr; },
          "its folder cannot be made" },
        { "a read-only folder", [] {
             writeSettings(storedSettings);
             return std::make_unique<ReadOnlyFolder>(settingsFile().getParentDirectory());
         }, "" },  // the system's words for it
    };
    // The box speaks the console's language: French with our French file,
    // the dialog's own English without a file.
    ShippedLanguages shipped;
    // No preference is stored, so this manager loads French from the copied files. The fixture's
    // own manager has an empty program folder and falls back on the texts built into the dialog.
    LanguageManager french(shipped.places());
    ASSERT_EQ(french.getCurrentLanguage(), "fr");
    // The managers are held by reference, so each entry uses the one already set up. Two languages
    // and two ways to fail make four rounds.
    const struct {
        LanguageManager& language;
        const char *title, *first, *last;
    } languages[] = {
        { language, "Error", "The expression range could not be saved.", "It holds only until the organ closes." },
        { french, "Erreur", "La plage d\u2019expression n\u2019a pas pu \u00eatre enregistr\u00e9e.",
          "Elle ne vaut que jusqu\u2019\u00e0 la fermeture de l\u2019orgue." },
    };
    for (const auto& l : languages)
        for (const auto& c : cases) {
            SCOPED_TRACE(juce::String(c.name) + ", " + l.title);
            // A new HOME for each round, since the first case leaves a file where the settings
            // folder belongs and would spoil the next. It is declared before the folder guard and
            // the launcher, so it outlives both.
            TempHome home;
            boxes.clear();
            const auto broken = c.breakWriting();
            ExpressionRangeLauncher launcher(l.language, &settings);
            std::vector<std::pair<int, int>> saved;
            launcher.onSaved = [&](int min, int max) { saved.emplace_back(min, max); };
            launcher.show(3, 4);
            launcher.getDialog()->getSaveButton().triggerClick();
            pumpMessages();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].box.title, l.title);
            const auto lines = juce::StringArray::fromLines(boxes.shown[0].box.message);
            // The message has one line each for what failed, the file, the reason and the
            // consequence. The count is an ASSERT because the lines are then read by index.
            ASSERT_EQ(lines.size(), 4) << boxes.shown[0].box.message;
            EXPECT_EQ(lines[0], juce::CharPointer_UTF8(l.first));
            EXPECT_EQ(lines[1], settingsFile().getFullPathName());
            EXPECT_TRUE(lines[2].isNotEmpty() && lines[2].startsWith(c.reason)) << lines[2];
            EXPECT_EQ(lines[3], juce::CharPointer_UTF8(l.last));
            // The owner gets 3 and 4 although nothing was stored, so the pedal can use the new
            // range until the program ends.
            EXPECT_EQ(saved, (std::vector<std::pair<int, int>> { { 3, 4 } }));
        }
}

// Both lines whole in the 50 x 25 value box, for the widest values too.
TEST_F(ExpressionToEQ, ValueLabelsShowTheBandValueAndItsGainInFull)
{
    struct Case {
        float value;
        bool high;
        const char* text;
    };
    // The gain follows from the distance to the middle value 5: three decibels a step for the high
    // band, two for the mid. So 7.5 high gives 2.5 x 3 = 7.5 dB, 2.3 mid gives -2.7 x 2 = -5.4 dB,
    // and 0 high gives the widest text, -15.0 dB.
    const Case cases[] = {
        { 7.5f, true, "7.5\n(7.5dB)" },   { 0.0f, false, "0.0\n(-10.0dB)" }, { 5.0f, true, "5.0\n(0.0dB)" },
        { 5.0f, false, "5.0\n(0.0dB)" },  { 10.0f, true, "10.0\n(15.0dB)" }, { 10.0f, false, "10.0\n(10.0dB)" },
        { 0.0f, true, "0.0\n(-15.0dB)" }, { 2.3f, false, "2.3\n(-5.4dB)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExpressionToEQDialog::valueText(c.value, c.high), c.text);
        // The limits come in the order high minimum, high maximum, mid minimum, mid maximum,
        // followed by the top of the pedal's range. All start at 5, and only the slider under test
        // is moved.
        ExpressionToEQDialog dialog(language, false, false, 5, 5, 5, 5, 127);
        (c.high ? dialog.highMaxSlider : dialog.midMinSlider).setValue(c.value, juce::sendNotificationSync);
        // The index follows the same order: 1 is the high maximum and 2 the mid minimum, matching
        // the slider moved above.
        const auto& label = dialog.getValueLabel(c.high ? 1 : 2);
        EXPECT_EQ(label.getText(), c.text);
        EXPECT_EQ(label.getBounds().getWidth(), 50);
        EXPECT_EQ(label.getBounds().getHeight(), 25);
        // Shrinking the text would make anything fit, so the font height checked next sets a
        // floor.
        EXPECT_TRUE(labelFits(label));
        EXPECT_GE(label.getFont().getHeight(), 9.0f) << "still readable";
    }
}

TEST_F(ExpressionToEQ, OnlyASwitchedOnBandWithItsMaximumBelowItsMinimumBlocksSave)
{
    // Both bands are upside down from the start, 8 to 2 and 9 to 1, but switched off. The last
    // value, 100, is the one that shows up in the subtitle.
    ExpressionToEQDialog dialog(language, false, false, 8, 2, 9, 1, 100);
    int saved = 0;
    dialog.onSave = [&] { ++saved; };
    pumpMessages();
    EXPECT_TRUE(dialog.getSubtitle().contains("(0-100)"));
    EXPECT_TRUE(dialog.getSaveButton().isEnabled()) << "switched-off bands are never invalid";
    EXPECT_FALSE(dialog.getHighErrorLabel().isVisible());

    // Both clicks are only posted; the one pump below handles them together, so the checks see
    // both bands switched on.
    dialog.highBandToggle.triggerClick();
    dialog.midBandToggle.triggerClick();
    pumpMessages();
    EXPECT_TRUE(dialog.getHighErrorLabel().isVisible());
    EXPECT_TRUE(dialog.getMidErrorLabel().isVisible());
    EXPECT_EQ(dialog.getHighErrorLabel().getText(), juce::String(juce::CharPointer_UTF8("Min must be \xe2\x89\xa4 Max")));
    EXPECT_FALSE(dialog.getSaveButton().isEnabled());

    // 8 equals the high band's minimum. Its error goes, but Save stays blocked, because it needs
    // both bands valid at once.
    dialog.highMaxSlider.setValue(8.0, juce::sendNotificationSync);
    EXPECT_FALSE(dialog.getHighErrorLabel().isVisible()) << "equal limits are valid";
    EXPECT_FALSE(dialog.getSaveButton().isEnabled()) << "the mid band is still invalid";
    // Switching the band off clears its error without correcting it: its limits are still 9 and 1.
    dialog.midBandToggle.triggerClick();
    pumpMessages();
    EXPECT_FALSE(dialog.getMidErrorLabel().isVisible());
    EXPECT_TRUE(dialog.getSaveButton().isEnabled());
    dialog.getSaveButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(saved, 1);
}

// Saved through the window, the link moves the equaliser when a learned
// expression value arrives, and the band's knob follows.
TEST_F(ExpressionToEQ, TheSavedLinkMovesTheBandBetweenItsLimitsAndItsKnob)
{
    ExpressionToEQLauncher launcher(language);
    ExpressionEqLink link;
    // Keeps the saved link in a local that is later handed both to the MIDI handler and to the
    // reopened window, as the owner of the launcher would.
    launcher.onSaved = [&](const ExpressionEqLink& saved) { link = saved; };
    launcher.show(link, 127);
    auto* window = launcher.getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), juce::String(juce::CharPointer_UTF8("Expression \xe2\x86\x92 EQ Control")));
    EXPECT_TRUE(window->isCurrentlyModal());
    auto& dialog = *launcher.getDialog();
    EXPECT_EQ(window->getWidth(), 500);
    EXPECT_EQ(window->getHeight(), 380);
    dialog.highBandToggle.triggerClick();
    pumpMessages();
    dialog.highMinSlider.setValue(2.0, juce::sendNotificationSync);
    dialog.highMaxSlider.setValue(8.0, juce::sendNotificationSync);
    // Changed while the mid band is switched off. The limit is still saved, as midMin shows
    // further down, so switching a band off does not lose its settings.
    dialog.midMinSlider.setValue(1.0, juce::sendNotificationSync);
    dialog.getSaveButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(launcher.getWindow(), nullptr);
    EXPECT_TRUE(link.highLinked);
    EXPECT_FALSE(link.midLinked);
    EXPECT_FLOAT_EQ(link.highMin, 2.0f);
    EXPECT_FLOAT_EQ(link.highMax, 8.0f);
    EXPECT_FLOAT_EQ(link.midMin, 1.0f);
    EXPECT_FLOAT_EQ(link.midMax, 5.0f);

    RotaryKnobComponent highKnob("Treble"), midKnob("Middle");
    pumpMessages();
    ConsoleMidiHandlers handlers(&engine);
    // The handler asks for the link through this function, so it works with whatever was saved
    // last.
    handlers.getExpressionEqLink = [&] { return link; };
    // The knobs are found by these names, so a wrong name would leave the knob still while the
    // engine moves.
    WidgetBoard board { {}, { { "eqHigh", &highKnob }, { "eqMid", &midKnob } } };
    handlers.board = &board;
    // Half way between the limits 2 and 8 is 2 + 0.5 x 6 = 5.
    handlers.applyLearnedValue("expression", 0.5f);
    EXPECT_FLOAT_EQ(engine.getEQHigh(), 5.0f);
    // The knob runs from 0 to 127 for a band from 0 to 10, so 5 lands on 63.5. The tolerance of
    // 0.5 accepts either neighbouring step, 63 or 64.
    EXPECT_NEAR(highKnob.getValue(), 5.0 / 10.0 * 127.0, 0.5) << "the knob's whole step nearest the band";
    // The top of the pedal gives the upper limit, 8, and not the 10 the band could reach without a
    // link.
    handlers.applyLearnedValue("expression", 1.0f);
    EXPECT_FLOAT_EQ(engine.getEQHigh(), 8.0f);
    EXPECT_FLOAT_EQ(engine.getEQMid(), 5.0f) << "the mid band is not linked";
    EXPECT_EQ(midKnob.getValue(), 64.0) << "the mid knob stays where it started";

    // Reopened on the kept link, the window shows it.
    launcher.show(link, 127);
    EXPECT_TRUE(launcher.getDialog()->highBandToggle.getToggleState());
    EXPECT_DOUBLE_EQ(launcher.getDialog()->highMaxSlider.getValue(), 8.0);
    launcher.getWindow()->closeButtonPressed();
    EXPECT_FALSE(launcher.getWindow()->isVisible());
    // Shown again before the loop has turned, with the deletion of the closed window still
    // pending. The new window must take the Cancel posted next, and both must be gone after the
    // pump.
    launcher.show(link, 127);
    launcher.getDialog()->getCancelButton().triggerClick();
    pumpMessages();
    EXPECT_EQ(launcher.getWindow(), nullptr);
}

// Each window has its size with its title bar and frame, not that much more
// than its content; the content takes the room left inside and every widget
// of it shows whole and takes its clicks.
TEST(ExpressionWindows, TheWindowHasItsOwnSizeAndTheContentFitsInside)
{
    // A plain test without the shared fixture: laying out the windows needs a language manager but
    // no engine.
    TempDir programFolder;
    LanguageManager language { { juce::File(programFolder.path()), juce::File(programFolder.path()) } };
    ExpressionRangeLauncher range(language, nullptr);
    ExpressionToEQLauncher toEq(language);
    // The two launchers have different types, so each case hides them behind functions. window()
    // is asked only after show(), because the launcher has no window before that.
    struct Case {
        const char* name;
        std::function<void()> show;
        std::function<juce::DialogWindow*()> window;
        int width, height;
    };
    const Case cases[] = {
        { "range", [&] { range.show(10, 100); }, [&] { return static_cast<juce::DialogWindow*>(range.getWindow()); },
          400, 280 },
        { "to EQ", [&] { toEq.show({}, 127); }, [&] { return static_cast<juce::DialogWindow*>(toEq.getWindow()); },
          500, 380 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        auto* window = c.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getWidth(), c.width);
        EXPECT_EQ(window->getHeight(), c.height);
        auto* content = window->getContentComponent();
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(window->getLocalBounds().contains(content->getBounds()));
        for (auto* child : content->getChildren()) {
            // Hidden widgets, such as the error labels while the values are valid, take no part in
            // the layout check.
            if (!child->isVisible())
                continue;
            SCOPED_TRACE(child->getName() + " " + child->getBounds().toString());
            if (auto* label = dynamic_cast<juce::Label*>(child)) {
                EXPECT_TRUE(labelFits(*label));
            }
            // Buttons and sliders must also be reachable at their centre, so one covered by a
            // neighbour fails although it lies inside the window. For the other widgets it is
            // enough that they are not cut off.
            if (dynamic_cast<juce::Button*>(child) != nullptr || dynamic_cast<juce::Slider*>(child) != nullptr) {
                EXPECT_TRUE(isClickable(*content, *child));
            } else {
                EXPECT_TRUE(content->getLocalBounds().contains(child->getBounds()));
            }
        }
    }
}

} // namespace
