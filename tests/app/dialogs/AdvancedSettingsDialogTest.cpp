/*
 * Exercises the Leslie settings dialog, the launcher that owns its window, the preset commands and
 * the timer that applies the last preset at start, mostly against a live controller and engine. A
 * speed slider's move passes through that slider's throttle to the controller and on to the
 * engine; the other values reach the controller only when the dialog is saved. Time moves only
 * when a test advances the manual scheduler, and message boxes are recorded and then answered by
 * number. So a test acts, pumps messages for JUCE's asynchronous work, advances the clock for the
 * throttles, and only then checks. The last preset's path lives in a settings file under the
 * temporary home, which is how one simulated start hands over to the next.
 */
#include "dialogs/AdvancedSettingsDialog.h"
#include "dialogs/LanguageManager.h"
#include "dialogs/LastPresetTimer.h"
#include "dialogs/LeslieSettingsLauncher.h"
#include "Capture.h"
#include "LeslieTestSupport.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "ReadOnlyFolder.h"
#include "RecordedBoxes.h"
#include "TempFiles.h"

#include <optional>

#include <sys/stat.h>

namespace {

using namespace LeslieParameters;

// What "Save Preset" writes from an untouched dialog on a new controller:
// the sliders' step-rounded values, both microphones closed.
const char* const untouchedDialogJson =
    R"({"version": "1.0", "name": "Custom Preset", "description": "User-created Leslie preset", )"
    R"("hornFilterA": {"type": 0, "frequency": 4500.0, "q": 2.75, "gain": -30.0}, )"
    R"("hornFilterB": {"type": 7, "frequency": 300.0, "q": 1.0, "gain": -30.0}, )"
    R"("drumFilter": {"type": 8, "frequency": 812.0, "q": 1.600000023841858, "gain": -38.90000152587891}, )"
    R"("hornComb": {"feedbackA": -0.550000011920929, "delayA": 38, "feedbackB": -0.3499999940395355, "delayB": 120}, )"
    R"("speed": {"hornRpmSlow": 40.29999923706055, "hornRpmFast": 423.3999938964844, "drumRpmSlow": 36.0, )"
    R"("drumRpmFast": 357.2999877929688, "hornAcceleration": 0.1599999964237213, "hornDeceleration": 0.3199999928474426, )"
    R"("drumAcceleration": 4.130000114440918, "drumDeceleration": 1.370000004768372}, )"
    R"("spatial": {"hornRadius": 17.0, "drumRadius": 22.0, "hornLevel": 0.699999988079071, "hornLeak": 0.1500000059604645, )"
    R"("drumMicWidth": 0.0, "hornMicWidth": 0.0}})";

// Looks at direct children only and compares the whole text, so a button nested deeper is not
// found and gives null. With two buttons of the same text the first child wins.
juce::TextButton* findButton(juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
            return button;
    return nullptr;
}

// triggerClick only posts the click, so the messages are pumped before returning and the button's
// effect is complete. After "Save" or "Cancel" on a launched dialog the window is already deleted,
// and the caller's window and dialog pointers must not be used again. A missing button ends this
// helper only, not the test that called it.
void click(juce::Component& parent, const juce::String& text)
{
    auto* button = findButton(parent, text);
    ASSERT_NE(button, nullptr) << text;
    button->triggerClick();
    pumpMessages();
}

// A running engine, a controller on it, the language manager on a temporary
// program folder, a manual clock and recorded message boxes; HOME is the
// test device's temporary one.
class LeslieSettings : public ::testing::Test {
protected:
    // The controller gets its engine before a test builds a launcher or dialog, so speeds set
    // there can be read back from the engine. The clock starts at 1000 instead of 0.
    void SetUp() override
    {
        controller.setAudioEngine(&engine.facade);
        scheduler.advance(1000);
    }

    // Narrowed to float so that exact comparisons with literals such as 40.3f hold; as a double,
    // 40.3 is a different number.
    float controllerValue(int index) const { return static_cast<float>(controller.getValue(index)); }

    // Members are destroyed in reverse order, so the controller, declared later, goes before the
    // engine it points to.
    RunningEngine engine;
    // Declared before the language manager, which is built from this folder's path; the same
    // folder serves for both of its arguments.
    TempDir programFolder;
    LanguageManager language { { juce::File(programFolder.path()), juce::File(programFolder.path()) } };
    ManualScheduler scheduler;
    LeslieController controller;
    RecordedBoxes boxes;
};

// A slider snaps to its step, so opening and saving an untouched dialog can still change the
// controller slightly: a slow horn speed of 40.32 comes back as 40.3. The exact values after Save
// check that it is the sliders' numbers that are written.
TEST_F(LeslieSettings, OpensOnTheControllerAndSaveWritesTheSlidersRoundedValues)
{
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    auto* window = launcher.getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Advanced Leslie Settings");
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isCurrentlyModal());
    auto* dialog = launcher.getDialog();
    ASSERT_NE(dialog, nullptr);
    // Rounding to the nearest step moves a value by half a step at most, which is the tolerance
    // here.
    for (int i = 0; i < numParameters; ++i)
        EXPECT_NEAR(dialog->getSlider(i).getValue(), controller.getValue(i), parameters[size_t(i)].step / 2) << i;
    EXPECT_EQ(dialog->getSlider(drumMicWidth).getValue(), 0.0) << "the controller's closed microphones, not 0.5";

    // Called directly, not through click(), so that the state between the callback and the next
    // turn of the message loop can be seen: the window is hidden and no longer modal, but still
    // exists.
    findButton(*dialog, "Save")->onClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->isCurrentlyModal());
    EXPECT_EQ(launcher.getWindow(), window) << "deleted on the next loop turn, not inside its own callback";
    pumpMessages();
    EXPECT_EQ(launcher.getWindow(), nullptr);

    EXPECT_EQ(controllerValue(hornFilterAQ), 2.75f);
    EXPECT_EQ(controllerValue(hornRpmSlow), 40.3f);
    EXPECT_EQ(controllerValue(hornRpmFast), 423.4f);
    EXPECT_EQ(controllerValue(hornAcceleration), 0.16f);
    EXPECT_EQ(controllerValue(hornDeceleration), 0.32f);
    // Read from the engine itself, which shows that the saved speeds went past the controller.
    EXPECT_EQ(engine.whirl().hornSlowRpm, 40.3f);
    EXPECT_EQ(engine.whirl().hornAccelerationS, 0.16f);
}

// The interval is 250 ms, counted from the last value delivered. With 500 sent at 0 ms and 600
// asked for at 25 ms, the controller still holds 500 at 25 + 224 = 249 ms and gets 600 at 250 ms.
TEST_F(LeslieSettings, SpeedSlidersActLiveThroughTheirThrottlesTheOthersWaitForSave)
{
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    // Lets far more than one throttle interval pass after the opening, so the next move counts as
    // the first one of a quiet slider.
    scheduler.advance(1000);
    auto* dialog = launcher.getDialog();
    dialog->getSlider(hornRpmFast).setValue(500, juce::sendNotificationSync);
    EXPECT_EQ(engine.whirl().hornFastRpm, 500.0f) << "a quiet slider's first move goes at once";
    scheduler.advance(25);
    dialog->getSlider(hornRpmFast).setValue(600, juce::sendNotificationSync);
    // This slider has sent nothing lately, so its value passes at once although the horn's is
    // waiting at the same moment.
    dialog->getSlider(drumRpmFast).setValue(400, juce::sendNotificationSync);
    EXPECT_EQ(controllerValue(hornRpmFast), 500.0f);
    EXPECT_EQ(controllerValue(drumRpmFast), 400.0f) << "each slider has its own throttle";
    scheduler.advance(224);
    EXPECT_EQ(controllerValue(hornRpmFast), 500.0f);
    scheduler.advance(1);
    EXPECT_EQ(controllerValue(hornRpmFast), 600.0f);
    EXPECT_EQ(engine.whirl().hornFastRpm, 600.0f);

    // Neither of these is a speed, so even a full second later the controller keeps -30 and 0.7,
    // until Save writes both.
    dialog->getSlider(hornFilterAGain).setValue(-10, juce::sendNotificationSync);
    dialog->getSlider(hornLevel).setValue(0.2, juce::sendNotificationSync);
    scheduler.advance(1000);
    EXPECT_EQ(controllerValue(hornFilterAGain), -30.0f);
    EXPECT_EQ(controllerValue(hornLevel), 0.7f);
    click(*dialog, "Save");
    EXPECT_EQ(controllerValue(hornFilterAGain), -10.0f);
    EXPECT_EQ(controllerValue(hornLevel), 0.2f);
}

// Reset changes only the sliders, never calls onReset, and reaches the
// controller only through Save.
TEST_F(LeslieSettings, ResetRestoresTheInitialColumnInTheSlidersOnly)
{
    // Both values are moved off their defaults, since otherwise a Reset that reached the
    // controller could not be told from one that did not.
    controller.setHornLeak(0.9f);
    controller.setHornRPMSlow(60);
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    // The Cancel round has to come first: it leaves the controller at 0.9 and 60, which the Save
    // round checks again before saving. In the other order the second round would start from the
    // reset values.
    for (const bool save : { false, true }) {
        SCOPED_TRACE(save ? "Reset, then Save" : "Reset, then Cancel");
        launcher.show();
        auto* dialog = launcher.getDialog();
        bool resetCalled = false;
        dialog->onReset = [&] { resetCalled = true; };
        click(*dialog, "Reset");
        EXPECT_FALSE(resetCalled);
        // Reset goes to its own column of initial values, not to what the controller started with:
        // the microphone width becomes 0.5, where a new controller has 0.
        EXPECT_EQ(dialog->getSlider(hornMicWidth).getValue(), 0.5);
        // Long enough for a waiting throttle to deliver. The engine still runs at 60 afterwards,
        // so Reset moved the speed slider without sending the new speed.
        scheduler.advance(1000);
        EXPECT_EQ(controllerValue(hornLeak), 0.9f);
        EXPECT_EQ(engine.whirl().hornSlowRpm, 60.0f);
        click(*dialog, save ? "Save" : "Cancel");
        EXPECT_EQ(launcher.getWindow(), nullptr);
    }
    // Only now do the reset values arrive: the leak goes from 0.9 to 0.15 and the slow horn speed
    // from 60 to 40.3, the rounded default.
    EXPECT_EQ(controllerValue(hornLeak), 0.15f);
    EXPECT_EQ(controllerValue(drumMicWidth), 0.5f);
    EXPECT_EQ(controllerValue(drumFilterFrequency), 812.0f);
    EXPECT_EQ(controllerValue(hornRpmSlow), 40.3f);
    EXPECT_EQ(engine.whirl().hornSlowRpm, 40.3f);
}

// Cancel drops the twenty-two stored values; a speed still waiting in its
// throttle arrives when the dialog goes.
TEST_F(LeslieSettings, CancelKeepsTheLiveSpeedsAndDropsTheRest)
{
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    scheduler.advance(1000);
    auto* dialog = launcher.getDialog();
    dialog->getSlider(hornFilterAGain).setValue(-10, juce::sendNotificationSync);
    // The first move goes through at once and uses up the interval, so the 90 that follows is
    // still waiting when Cancel is clicked.
    dialog->getSlider(hornRpmSlow).setValue(80, juce::sendNotificationSync);
    dialog->getSlider(hornRpmSlow).setValue(90, juce::sendNotificationSync);
    EXPECT_EQ(controllerValue(hornRpmSlow), 80.0f);
    // Deleting the dialog flushes its throttles: the clock has not moved since 80 was sent, yet
    // the controller holds 90 afterwards.
    click(*dialog, "Cancel");
    EXPECT_EQ(launcher.getWindow(), nullptr);
    EXPECT_EQ(controllerValue(hornFilterAGain), -30.0f);
    EXPECT_EQ(controllerValue(hornRpmSlow), 90.0f);
    EXPECT_EQ(engine.whirl().hornSlowRpm, 90.0f);
    scheduler.advance(1000);  // the dead throttle's wake-up finds nothing
    EXPECT_EQ(controllerValue(hornRpmSlow), 90.0f);
}

// The close button and Escape only hide the window: no callback runs, the
// throttles still deliver, and the next opening is a new window on the
// controller's values.
TEST_F(LeslieSettings, CloseButtonAndEscapeOnlyHide)
{
    struct Case {
        const char* name;
        // Takes the window as an argument because each round opens another one.
        std::function<void(HidingDialogWindow&)> close;
    };
    // The two ways arrive by different routes: the button's click is posted to the message loop,
    // while Escape is handed to the window's peer as a key from the system would be. Messages are
    // pumped after either, so both have taken effect before the checks.
    const Case cases[] = {
        { "close button", [](HidingDialogWindow& w) { w.getCloseButton()->triggerClick(); } },
        { "Escape", [](HidingDialogWindow& w) { w.getPeer()->handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)); } },
    };
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    // Grows by 100 each round. JUCE's slider sends nothing when set to the value it already has,
    // and the second round opens on the first one's 400; with 450 and then 500 it has something
    // new to send.
    float drumFast = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.show();
        auto* window = launcher.getWindow();
        auto* dialog = launcher.getDialog();
        scheduler.advance(1000);
        dialog->getSlider(hornLevel).setValue(0.2, juce::sendNotificationSync);
        // This move, 350 in the first round, passes at once so that the next one is held back and
        // is still waiting when the window hides.
        dialog->getSlider(drumRpmFast).setValue(drumFast - 50, juce::sendNotificationSync);
        dialog->getSlider(drumRpmFast).setValue(drumFast, juce::sendNotificationSync);
        c.close(*window);
        pumpMessages();
        // The same window, hidden but not deleted, so its dialog and throttles live on and can
        // deliver the waiting speed below.
        EXPECT_EQ(launcher.getWindow(), window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->isCurrentlyModal());
        scheduler.advance(250);
        // The level was never saved and stays at 0.7, while the waiting speed has arrived.
        EXPECT_EQ(controllerValue(hornLevel), 0.7f);
        EXPECT_EQ(controllerValue(drumRpmFast), drumFast);

        // From here window and dialog are asked for again, since the pointers taken before belong
        // to the previous opening.
        launcher.show();
        EXPECT_NE(launcher.getWindow(), nullptr);
        // The controller's 0.7 is held at float precision, about 0.69999999 as a double, hence the
        // small tolerance.
        EXPECT_NEAR(launcher.getDialog()->getSlider(hornLevel).getValue(), 0.7, 1e-6);
        EXPECT_EQ(launcher.getDialog()->getSlider(drumRpmFast).getValue(), drumFast);
        // Hidden so that the next round opens a new window; showing one that is still visible
        // would only bring the same one forward.
        launcher.getWindow()->hide();
        drumFast += 100;
    }
}

// The pointers must not change: a second show while the window is visible builds neither a new
// window nor a new dialog.
TEST_F(LeslieSettings, ShowingAVisibleWindowBringsItForward)
{
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    auto* window = launcher.getWindow();
    auto* dialog = launcher.getDialog();
    launcher.show();
    EXPECT_EQ(launcher.getWindow(), window);
    EXPECT_EQ(launcher.getDialog(), dialog);
}

// Takes direct children of every button kind, where findButton accepts text buttons only. Buttons
// nested inside another child, such as the scrolling view, are not included.
std::vector<juce::Button*> buttonsOf(juce::Component& dialog)
{
    std::vector<juce::Button*> buttons;
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
            buttons.push_back(button);
    return buttons;
}

// Every button whole inside the window and the screen's area, none over
// another.
void expectButtonsOnTheScreen(AdvancedSettingsDialog& dialog, juce::Rectangle<int> area)
{
    const auto buttons = buttonsOf(dialog);
    // With no buttons the loop below would check nothing and pass.
    ASSERT_FALSE(buttons.empty());
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(dialog.getLocalBounds().contains(buttons[i]->getBounds())) << buttons[i]->getButtonText();
        EXPECT_TRUE(area.contains(buttons[i]->getScreenBounds())) << buttons[i]->getButtonText();
        // Starts after i, so each pair is compared once and no button with itself. Both bounds are
        // relative to the dialog, their common parent, so they can be compared directly.
        for (size_t j = i + 1; j < buttons.size(); ++j)
            EXPECT_FALSE(buttons[i]->getBounds().intersects(buttons[j]->getBounds()))
                << buttons[i]->getButtonText() << " and " << buttons[j]->getButtonText();
    }
}

// On a low screen the window fits the work area, a manager's frame
// included; its buttons are all there, every label's text fits, and every
// row can be scrolled into view.
TEST_F(LeslieSettings, OnALowScreenEveryButtonShowsAndEveryRowCanBeReached)
{
    // The window is opened once and then resized to the result of WindowLimits::fitted for each
    // pretended work area, so the layout can be checked for screens the test machine does not
    // have.
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    auto* window = launcher.getWindow();
    ASSERT_NE(window, nullptr);
    auto& dialog = *launcher.getDialog();
    // The dialog's minimum size is that of the content alone; the window's own border is added to
    // make it a minimum for the whole window.
    const auto border = window->getContentComponentBorder();
    const juce::Point<int> minimum(AdvancedSettingsDialog::minimumWidth + border.getLeftAndRight(),
                                   AdvancedSettingsDialog::minimumHeight + border.getTopAndBottom());
    struct Case {
        const char* name;
        juce::Rectangle<int> area;
        // The space a window manager's frame takes outside the window's bounds; empty braces mean
        // no frame.
        WindowStacking::Frame frame;
        // Whether the rows are expected not to fit, so that the view has to scroll.
        bool scrolls;
    };
    // The window opens 800 high. At 768 without a frame it must shrink, but the rows still fit;
    // once a frame or a panel takes more of the height, they have to scroll. On the 1000 high
    // screen it keeps its full size.
    const Case cases[] = {
        { "1024x768", { 0, 0, 1024, 768 }, {}, false },
        { "1024x768 with a title bar", { 0, 0, 1024, 768 }, { 2, 21, 2, 2 }, true },
        { "1366x768 below a panel", { 0, 28, 1366, 740 }, { 2, 21, 2, 2 }, true },
        { "1600x1000", { 0, 0, 1600, 1000 }, {}, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = juce::Rectangle<int>(LeslieSettingsLauncher::width, LeslieSettingsLauncher::height)
                                .withCentre(c.area.getCentre());
        // The largest size given, 1 << 15 = 32768 each way, is far above every area in the table,
        // so it is the work area and the minimum that decide.
        const auto bounds = WindowLimits::fitted(opened, c.frame, c.area, minimum, { 1 << 15, 1 << 15 });
        window->setBounds(bounds);
        // The window's bounds leave out the manager's frame, so the frame is added on each side
        // before comparing with the work area; otherwise a title bar above the screen's top edge
        // would go unnoticed.
        const juce::Rectangle<int> outer(bounds.getX() - c.frame.left, bounds.getY() - c.frame.top,
                                         bounds.getWidth() + c.frame.left + c.frame.right,
                                         bounds.getHeight() + c.frame.top + c.frame.bottom);
        EXPECT_TRUE(c.area.contains(outer)) << outer.toString();
        EXPECT_EQ(bounds.getWidth(), LeslieSettingsLauncher::width) << "as wide as it opens where there is room";
        expectButtonsOnTheScreen(dialog, c.area);

        auto& view = dialog.getParameterView();
        EXPECT_EQ(view.canScrollVertically(), c.scrolls);
        for (int i = 0; i < numParameters; ++i) {
            auto& label = dialog.getLabel(i);
            // A text wider than its label would be squeezed or cut off, so the measured width is
            // compared with the label's.
            EXPECT_LE(label.getFont().getStringWidthFloat(label.getText()), static_cast<float>(label.getWidth()))
                << label.getText();
            // Scrolled to it, the row shows whole.
            auto& slider = dialog.getSlider(i);
            // Puts the slider's lower edge at the bottom of the view. For the first rows this is
            // negative, and the viewport keeps its position at 0: a slider ending at 40 in a view
            // 600 high asks for -560 and stays at the top.
            view.setViewPosition(0, slider.getBottom() - view.getMaximumVisibleHeight());
            const auto shown = view.getViewArea();
            EXPECT_TRUE(shown.contains(slider.getBounds().getUnion(label.getBounds()))) << label.getText();
        }
        // The loop has left the view at the last row. The wheel check needs it at the top, since
        // it takes any position above 0 as proof of scrolling.
        view.setViewPosition(0, 0);

        // Where the rows scroll, the wheel scrolls them and moves no rotor speed.
        if (c.scrolls) {
            // A speed slider is used because its moves act live: a wheel turn meant for scrolling
            // would change the running rotor.
            auto& speed = dialog.getSlider(hornRpmFast);
            const auto before = speed.getValue();
            juce::MouseWheelDetails wheel {};
            // Negative scrolls down. A positive turn would leave a view that is already at the top
            // where it is.
            wheel.deltaY = -0.5f;
            auto* peer = window->getPeer();
            ASSERT_NE(peer, nullptr);
            // Sent through the window's peer, not to the slider, so that JUCE itself finds the
            // component under the pointer. The slider's centre is converted from screen to window
            // coordinates for this.
            peer->handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse,
                                   peer->globalToLocal(speed.getScreenBounds().getCentre().toFloat()),
                                   juce::Time::currentTimeMillis(), wheel);
            pumpMessages();
            EXPECT_EQ(speed.getValue(), before) << "the wheel moved a rotor speed";
            EXPECT_GT(view.getViewPositionY(), 0) << "the wheel did not scroll";
        }
        // Leaves the rows at the top for the next work area, whichever branch ran.
        view.setViewPosition(0, 0);
    }
}

// Dragged by JUCE's frame, the window is no narrower than its buttons need,
// no lower than a few rows, and no edge goes past its screen's work area.
TEST_F(LeslieSettings, TheWindowIsMadeNoSmallerThanItsButtonsNorLargerThanItsScreen)
{
    LeslieSettingsLauncher launcher(controller, language, scheduler);
    launcher.show();
    auto* window = launcher.getWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isResizable());
    EXPECT_EQ(window->getWidth(), 900) << "the test screen has the room";
    EXPECT_EQ(window->getHeight(), 800);
    // The limits are taken from the screen the window really opened on, and from its work area,
    // which leaves out panels.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getScreenBounds());
    ASSERT_NE(display, nullptr);
    const auto screen = display->userArea;
    const auto border = window->getContentComponentBorder();
    const int minimumWidth = AdvancedSettingsDialog::minimumWidth + border.getLeftAndRight();
    const int minimumHeight = AdvancedSettingsDialog::minimumHeight + border.getTopAndBottom();
    struct Case {
        const char* name;
        int width, height;
        // The size the window must end up with, its own border included.
        int expectedWidth, expectedHeight;
    };
    // The upper left corner stays put, so the largest size is the distance from there to the work
    // area's right and bottom edges: at x = 190 with the edge at 1280, that is 1090. The last case
    // shows that the two directions are limited apart: 600 is widened to the minimum while 900
    // stays.
    const Case cases[] = {
        { "shrunk", 300, 200, minimumWidth, minimumHeight },
        { "grown past the screen", 5000, 5000, screen.getRight() - window->getX(), screen.getBottom() - window->getY() },
        { "between", 1000, 850, 1000, 850 },
        { "narrower only", 600, 900, minimumWidth, 900 },
    };
    auto* constrainer = window->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    // The rounds share one window, so each starts from the size the one before left. Only the
    // lower right corner is dragged, so the position does not change.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // What a drag on the frame's lower right corner asks for.
        constrainer->setBoundsForComponent(window, window->getBounds().withSize(c.width, c.height), false, false, true,
                                           true);
        EXPECT_EQ(window->getWidth(), c.expectedWidth);
        EXPECT_EQ(window->getHeight(), c.expectedHeight);
        EXPECT_TRUE(screen.contains(window->getScreenBounds())) << window->getScreenBounds().toString();
        expectButtonsOnTheScreen(*launcher.getDialog(), screen);
    }
}

// No controller is ever set on this dialog, so each call that would use one has to return without
// effect.
TEST(AdvancedSettingsDialogAlone, WithoutAControllerLoadingApplyingAndSpeedsDoNothing)
{
    TempDir folder;
    LanguageManager language({ juce::File(folder.path()), juce::File(folder.path()) });
    ManualScheduler scheduler;
    AdvancedSettingsDialog dialog(language, scheduler);
    scheduler.advance(1000);
    // A value that loading would overwrite if it did anything; it is still there at the end.
    dialog.getSlider(hornLeak).setValue(0.5, juce::dontSendNotification);
    dialog.loadFromController();
    dialog.applyToController();
    // The first move goes through the throttle at once, the second through its later wake-up, so
    // both ways of delivering are tried without a controller.
    dialog.getSlider(hornRpmSlow).setValue(90, juce::sendNotificationSync);
    dialog.getSlider(hornRpmSlow).setValue(91, juce::sendNotificationSync);
    scheduler.advance(1000);
    EXPECT_EQ(dialog.getSlider(hornLeak).getValue(), 0.5);
}

// The preset commands, from the step after the chooser on.
class LesliePresetCommands : public LeslieSettings {
protected:
    // The controller has to be set before loading, since loading without one leaves the sliders as
    // they are. The dialog is used directly, with neither window nor file chooser.
    void SetUp() override
    {
        LeslieSettings::SetUp();
        dialog.leslieController = &controller;
        dialog.loadFromController();
    }
    juce::File fileIn(const char* name) const { return juce::File(files.file(name)); }
    // Needs at least one recorded box, which is why tests check the count before relying on it.
    const MessageBoxes::Box& lastBox() const { return boxes.shown.back().box; }

    TempDir files;
    // Built on the language manager and scheduler of the base class, which outlive it because
    // derived members are destroyed first.
    AdvancedSettingsDialog dialog { language, scheduler };
};

// All three typed names end in the same file: a missing extension is added, .txt is replaced and
// .les is kept.
TEST_F(LesliePresetCommands, SaveWritesALesFileAndRemembersItsPath)
{
    for (const char* typed : { "rotor", "rotor.txt", "rotor.les" }) {
        SCOPED_TRACE(typed);
        // With the file gone, the forced extension has nothing to replace and no question comes
        // before the name prompt.
        fileIn("rotor.les").deleteFile();
        // The list of boxes grows over the rounds, so positions are counted from here: the name
        // prompt at first, the success notice at first + 1.
        const size_t first = boxes.shown.size();
        dialog.savePresetTo(fileIn(typed));
        ASSERT_EQ(boxes.shown.size(), first + 1);
        EXPECT_TRUE(boxes.shown[first].isPrompt);
        EXPECT_EQ(lastBox().title, "Preset Name");
        EXPECT_EQ(lastBox().message, "Enter a name for this preset:");
        EXPECT_EQ(boxes.shown[first].initialText, "Custom Preset");
        // Answered without a text, so the prompt's initial "Custom Preset" becomes the name, as in
        // the expected JSON.
        boxes.answer(1);
        const auto target = fileIn("rotor.les");
        EXPECT_EQ(readFile(target.getFullPathName().toStdString()), untouchedDialogJson);
        EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), target.getFullPathName());
        ASSERT_EQ(boxes.shown.size(), first + 2);
        EXPECT_EQ(lastBox().title, "Preset Saved");
        EXPECT_EQ(lastBox().message, "Preset saved successfully:\n" + target.getFullPathName());
        // Closes the success notice. Boxes come one at a time, so an open one would hold back the
        // next round's prompt.
        boxes.answer(1);
    }
}

TEST_F(LesliePresetCommands, TheNameTypedNamesThePreset)
{
    // Surrounding spaces are trimmed; a name that is empty after that falls back to the default.
    const std::pair<const char*, const char*> cases[] = { { "  Gospel drive ", "Gospel drive" }, { "   ", "Custom Preset" } };
    for (const auto& [typed, expected] : cases) {
        SCOPED_TRACE(typed);
        // The second round writes over the first one's file without a question, because the path
        // already ends in .les and was not changed after the chooser.
        dialog.savePresetTo(fileIn("named.les"));
        boxes.answer(1, typed);
        boxes.answer(1);
        EXPECT_EQ(LesliePreset(fileIn("named.les")).name, juce::String(expected));
    }
}

// The extension is forced before anything is written: a .les file that the
// chooser never asked about is replaced only after a question.
TEST_F(LesliePresetCommands, AForcedExtensionAsksBeforeReplacingAnExistingFile)
{
    files.write("rotor.les", "the user's file");
    dialog.savePresetTo(fileIn("rotor.txt"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(boxes.shown[0].isPrompt);
    EXPECT_EQ(lastBox().title, "Save Leslie Preset");
    EXPECT_EQ(lastBox().buttons, juce::StringArray({ "Replace", "Cancel" }));
    EXPECT_TRUE(lastBox().message.startsWith(fileIn("rotor.les").getFullPathName()));
    // Answer 0 is "Cancel", although it stands second in the button list, and 1 is "Replace".
    // Cancelling ends the command: no name prompt follows and the file is untouched.
    boxes.answer(0);
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(readFile(files.file("rotor.les")), "the user's file");

    dialog.savePresetTo(fileIn("rotor"));
    boxes.answer(1);
    // The two questions and then the name prompt. The old file is replaced only after the name has
    // been confirmed as well.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_TRUE(boxes.shown[2].isPrompt);
    boxes.answer(1);
    EXPECT_EQ(readFile(files.file("rotor.les")), untouchedDialogJson);
}

TEST_F(LesliePresetCommands, CancelledOrFailedSavesLeaveThePathAlone)
{
    // A path known beforehand, so that both the cancelled and the failed save can be seen to leave
    // it.
    AdvancedSettingsDialog::saveLastPresetPath("/earlier/choice.les");
    dialog.savePresetTo(fileIn("rotor.les"));
    boxes.answer(0);
    EXPECT_FALSE(fileIn("rotor.les").exists());
    EXPECT_EQ(boxes.shown.size(), 1u);

    // The parent folder does not exist, which makes the write itself fail after the name was
    // given.
    const auto unwritable = fileIn("missing-folder/rotor.les");
    dialog.savePresetTo(unwritable);
    boxes.answer(1);
    // The cancelled prompt, the second prompt and the failure notice.
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(lastBox().title, "Save Failed");
    EXPECT_EQ(lastBox().icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE(lastBox().message.startsWith("Unable to save preset.\n" + unwritable.getParentDirectory().getFullPathName()))
        << lastBox().message;
    EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), "/earlier/choice.les");
}

TEST_F(LesliePresetCommands, AFileThatIsNotAPresetChangesNothing)
{
    files.write("notes.les", "organ notes, not a preset");
    AdvancedSettingsDialog::saveLastPresetPath("/earlier/choice.les");
    // Differs from the controller's 0.15, so a load that touched either the slider or the
    // controller would show.
    dialog.getSlider(hornLeak).setValue(0.4, juce::dontSendNotification);
    dialog.loadPresetFrom(fileIn("notes.les"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(lastBox().title, "Load Failed");
    EXPECT_EQ(lastBox().message, "Unable to load preset:\nFailed to load preset from file: "
                                     + fileIn("notes.les").getFullPathName() + " (not a preset)");
    EXPECT_EQ(dialog.getSlider(hornLeak).getValue(), 0.4);
    EXPECT_EQ(controllerValue(hornLeak), 0.15f);
    EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), "/earlier/choice.les");
}

// A loaded preset's speeds travel through the throttles to the controller
// and the engine at once and stay after Cancel; its other values wait for Save.
TEST_F(LesliePresetCommands, LoadingAppliesTheSpeedsLiveAndTheRestOnSave)
{
    auto preset = LesliePreset::createFastRotation();
    preset.setValue(hornFilterAGain, -12);
    ASSERT_TRUE(preset.saveToFile(fileIn("fast.les")).wasOk());
    // A dialog of its own, held by a pointer so that the test can delete it as the launcher does
    // on Cancel. The pumped notifications bring the speeds to the throttles, and the 250 ms after
    // that release any value still held back.
    auto loading = std::make_unique<AdvancedSettingsDialog>(language, scheduler);
    loading->leslieController = &controller;
    loading->loadFromController();
    loading->loadPresetFrom(fileIn("fast.les"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(lastBox().title, "Preset Loaded");
    EXPECT_EQ(lastBox().message, "Preset loaded successfully:\nFast Rotation\n\nIncreased rotation speeds for dramatic Leslie effect");
    EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), fileIn("fast.les").getFullPathName());
    EXPECT_EQ(loading->getSlider(hornFilterAGain).getValue(), -12.0);

    pumpMessages();  // the sliders' asynchronous notifications
    scheduler.advance(250);
    const std::array<float, 8> fast { 60, 635, 54, 536, 0.1f, 0.15f, 2, 1 };
    EXPECT_EQ(rotorFields(engine.whirl()), fast);
    EXPECT_EQ(controllerValue(hornRpmFast), 635.0f);
    EXPECT_EQ(controllerValue(hornFilterAGain), -30.0f);
    loading.reset();  // Cancel: the owner deletes the dialog
    EXPECT_EQ(rotorFields(engine.whirl()), fast);
    EXPECT_EQ(controllerValue(hornFilterAGain), -30.0f);
}

// A properties file that cannot be read is kept as .bad, once, and the user
// is told; the path is stored in a new file.
TEST_F(LesliePresetCommands, AnUnreadableSettingsFileIsKeptAsideAndReported)
{
    const auto settings = AdvancedSettingsDialog::getLastPresetSettingsFile();
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    // XML that breaks off in the middle of a tag, so it cannot be parsed.
    ASSERT_TRUE(settings.replaceWithText("<PROPERTIES><VALUE name="));
    dialog.savePresetTo(fileIn("rotor.les"));
    boxes.answer(1);
    boxes.answer(1);  // one box at a time: the notice follows the success
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[1].box.title, "Preset Saved");
    EXPECT_EQ(lastBox().title, "Settings File Replaced");
    EXPECT_EQ(settings.getSiblingFile("Corvanthe.settings.bad").loadFileAsString(), "<PROPERTIES><VALUE name=");
    EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), fileIn("rotor.les").getFullPathName());

    // Read back with JUCE's class using default options, which ties the file's format and the
    // key's name to what JUCE expects.
    juce::PropertiesFile::Options options;
    juce::PropertiesFile juceReads(settings, options);
    EXPECT_EQ(juceReads.getValue("lastLesliePresetPath"), fileIn("rotor.les").getFullPathName())
        << "JUCE's own properties file reads what we write";

    dialog.savePresetTo(fileIn("rotor.les"));
    boxes.answer(1);
    EXPECT_EQ(boxes.shown.size(), 4u) << "told once";
}

// The path cannot be written: the preset's own success is shown, then the
// failure with the settings file and the reason, once until a write works.
TEST_F(LesliePresetCommands, AnUnwritableSettingsFileIsSaidOncePerFailure)
{
    const auto settings = AdvancedSettingsDialog::getLastPresetSettingsFile();
    // Stores a path while the folder can still be written, so the failing steps have an earlier
    // value to leave in place.
    ASSERT_TRUE(AdvancedSettingsDialog::saveLastPresetPath("/earlier/choice.les").result.wasOk());
    ASSERT_TRUE(LesliePreset::createSlowGentle().saveToFile(fileIn("slow.les")).wasOk());
    const auto notSaved = "Could not write the last preset's path:\n" + settings.getFullPathName()
        + "\nPermission denied\nThe next start does not apply this preset.";
    // The name prompt is answered inside the command, so the preset and the path are written while
    // the folder is still read-only.
    const auto saveRotor = [&] {
        dialog.savePresetTo(fileIn("rotor.les"));
        boxes.answer(1);  // the name
    };
    const auto loadSlow = [&] { dialog.loadPresetFrom(fileIn("slow.les")); };
    struct Step {
        const char* name;
        bool isWritable;
        std::function<void()> command;
        // Every box of the step, in the order shown.
        juce::StringArray titles;
        // What the settings file must hold after the step; a failed write leaves the path from the
        // step before.
        juce::String storedPath;
    };
    const auto slow = fileIn("slow.les").getFullPathName(), rotor = fileIn("rotor.les").getFullPathName();
    // The steps depend on their order. The first failure is reported, the second is silent, the
    // successful write ends that silence, and so the next failure is reported again.
    const Step steps[] = {
        { "LoadFails", false, loadSlow, { "Preset Loaded", "Settings Not Saved" }, "/earlier/choice.les" },
        { "SaveFailsAgain", false, saveRotor, { "Preset Name", "Preset Saved" }, "/earlier/choice.les" },
        { "SaveWorks", true, saveRotor, { "Preset Name", "Preset Saved" }, rotor },
        { "SaveFailsAfterAWrite", false, saveRotor, { "Preset Name", "Preset Saved", "Settings Not Saved" }, rotor },
        { "LoadWorks", true, loadSlow, { "Preset Loaded" }, slow },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        boxes.clear();
        {
            // Lives only to the end of this block, so the folder is writable again before the path
            // is read and the next step begins. The presets are in another folder and can be
            // written throughout.
            std::optional<ReadOnlyFolder> readOnly;
            if (!step.isWritable)
                readOnly.emplace(settings.getParentDirectory());
            step.command();
        }
        // The longest step shows three boxes, so four answers empty the queue in every case; the
        // surplus ones have nothing to close.
        for (int i = 0; i < 4; ++i)
            boxes.answer(1);  // one box at a time: each answer shows the next
        EXPECT_EQ(boxes.titles(), step.titles);
        if (step.titles.contains("Settings Not Saved")) {
            EXPECT_EQ(boxes.shown.back().box.message, notSaved);
        }
        EXPECT_EQ(AdvancedSettingsDialog::loadLastPresetPath(), step.storedPath);
    }
    EXPECT_EQ(LesliePreset(fileIn("rotor.les")).name, "Custom Preset") << "the preset itself was written";
}

TEST_F(LeslieSettings, LastPresetAtStartAppliesOnlyAReadablePreset)
{
    TempDir files;
    auto preset = LesliePreset::createSlowGentle();
    preset.setValue(hornLeak, 0.4);
    ASSERT_TRUE(preset.saveToFile(juce::File(files.file("slow.les"))).wasOk());
    files.write("broken.les", "{");
    // Writing a file inside it creates the folder, which gives a stored path that exists but is a
    // directory.
    files.write("folder/x", "");
    // Opening a FIFO for reading normally blocks until something writes to it, so a loader that
    // did not look at the kind of file first could hang the start.
    ASSERT_EQ(::mkfifo(files.file("fifo.les").c_str(), 0600), 0);

    EXPECT_FALSE(AdvancedSettingsDialog::loadAndApplyLastPreset(nullptr));
    EXPECT_FALSE(AdvancedSettingsDialog::loadAndApplyLastPreset(&controller)) << "nothing stored";
    // The last path is relative and is refused like the others: a stored path has to be absolute.
    for (const auto& path : { files.file("gone.les"), files.file("broken.les"), files.file("folder"),
                              files.file("fifo.les"), std::string("relative/slow.les") }) {
        SCOPED_TRACE(path);
        AdvancedSettingsDialog::saveLastPresetPath(path);
        EXPECT_FALSE(AdvancedSettingsDialog::loadAndApplyLastPreset(&controller));
        // Every value is compared, so a preset applied in part would be noticed too.
        for (int i = 0; i < numParameters; ++i)
            EXPECT_EQ(controller.getValue(i), LeslieController::defaultValue(i));
    }
    // Holds for this call on its own; the notice about a damaged file appears in the tests that
    // run LastPresetTimer.
    EXPECT_TRUE(boxes.shown.empty()) << "failures at start are silent";

    AdvancedSettingsDialog::saveLastPresetPath(files.file("slow.les"));
    ASSERT_TRUE(AdvancedSettingsDialog::loadAndApplyLastPreset(&controller));
    // All values are applied at once, the non-speeds such as the leak of 0.4 included; no Save is
    // involved here.
    EXPECT_EQ(controller.getValues(), preset.getValues());
    const std::array<float, 8> slow { 20, 212, 18, 179, 0.5f, 0.8f, 8, 5 };
    EXPECT_EQ(rotorFields(engine.whirl()), slow);
}

// A preset saved in one run is applied two seconds into the next, on a new
// controller and engine; a path whose file has gone since starts cleanly.
TEST(LastPresetAcrossStarts, TheConsolesTimerAppliesTheLastSavedPresetAfterTwoSeconds)
{
    // Brings the temporary home where the preset's path is stored, so it has to outlive both the
    // saving run and the starts after it.
    TestAudioDevice device;
    TempDir files, programFolder;
    RecordedBoxes boxes;
    LanguageManager language({ juce::File(programFolder.path()), juce::File(programFolder.path()) });
    const auto saved = juce::File(files.file("mine.les"));
    {
        ManualScheduler scheduler;
        LeslieController controller;
        AdvancedSettingsDialog dialog(language, scheduler);
        dialog.leslieController = &controller;
        // Set without a notification, so the value is in the slider only. The file must therefore
        // be written from the sliders, not from the controller.
        dialog.getSlider(hornRpmSlow).setValue(77.7, juce::dontSendNotification);
        dialog.getSlider(drumFilterQ).setValue(3.3, juce::dontSendNotification);
        dialog.savePresetTo(saved);
        boxes.answer(1);
        boxes.answer(1);
    }
    // The file has to be there in the first round and is deleted in the second, while its path
    // stays stored throughout.
    for (const bool vanished : { false, true }) {
        SCOPED_TRACE(vanished ? "file gone" : "file there");
        if (vanished) {
            ASSERT_TRUE(saved.deleteFile());
        }
        CorvantheAudioEngine facade;
        ASSERT_TRUE(facade.initialize(48000, 256, "test output"));
        ManualScheduler scheduler;
        LeslieController controller;
        controller.setAudioEngine(&facade);
        LastPresetTimer timer(controller, scheduler);
        // Stops one millisecond short of the delay, so this and the next step fix the exact moment
        // at which the timer runs.
        scheduler.advance(LastPresetTimer::delayMs - 1);
        EXPECT_FALSE(timer.hasRun());
        scheduler.advance(1);
        EXPECT_TRUE(timer.hasRun());
        EXPECT_EQ(timer.wasApplied(), !vanished);
        // 40.32 and not the slider's rounded 40.3: with the file gone nothing is applied, and the
        // controller's default stays as it was.
        EXPECT_EQ(controller.getHornRPMSlow(), vanished ? 40.32f : 77.7f);
        EXPECT_EQ(controller.getDrumFilterQ(), vanished ? 1.6016f : 3.3f);
        EXPECT_EQ(facade.getEngineHandle()->modules.whirl->hornSlowRpm, vanished ? 40.32f : 77.7f);
        facade.stop();
    }
    // Both boxes, the name prompt and the success notice, come from saving in the first run.
    EXPECT_EQ(boxes.shown.size(), 2u) << "nothing shown at start";
}

// A last preset that is there but cannot be read is said at the start that
// finds it, naming the file, and kept aside as .bad, byte for byte; the
// starts after it say nothing and apply nothing.
TEST(LastPresetAcrossStarts, ADamagedLastPresetIsSaidOnceAndKeptAside)
{
    TempHome home;
    TempDir files;
    RecordedBoxes boxes;
    // Each file fails in its own way, and the reason has to appear in the message. The joined one
    // holds two objects that would each parse alone. The huge one is a single byte over the cap
    // and is reported for its size, not for its content.
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        { "broken.les", "{\"speed\": {", "not a preset" },
        { "empty.les", "", "empty" },
        { "array.les", "[1, 2]", "not a preset" },
        { "joined.les", "{\"name\": \"a\"}{\"name\": \"b\"}", "not a preset" },
        { "huge.les", std::string(static_cast<size_t>(LesliePreset::fileCap) + 1, ' '), "too large" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.write(c.name, c.text);
        const juce::File file(files.file(c.name));
        AdvancedSettingsDialog::saveLastPresetPath(file.getFullPathName());
        // Cleared once per file and not per start, so the second start must find the count still
        // at one.
        boxes.clear();
        // The first start renames the file, so the second finds a stored path with nothing behind
        // it and stays silent.
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            ManualScheduler scheduler;
            LeslieController controller;
            // Captures descriptor 1, standard output, from before the timer exists, so that
            // everything it logs is caught.
            FdCapture out(1);
            {
                LastPresetTimer timer(controller, scheduler);
                scheduler.advance(LastPresetTimer::delayMs);
                EXPECT_TRUE(timer.hasRun());
                EXPECT_FALSE(timer.wasApplied());
            }
            for (int i = 0; i < numParameters; ++i)
                EXPECT_EQ(controller.getValue(i), LeslieController::defaultValue(i));
            const auto logged = out.take();
            if (start == 1) {
                ASSERT_EQ(boxes.shown.size(), 1u);
                const auto& message = boxes.shown[0].box.message;
                EXPECT_EQ(boxes.shown[0].box.title, "Preset Leslie Illisible");
                EXPECT_TRUE(message.contains(file.getFullPathName() + "\nRaison : " + c.reason)) << message;
                EXPECT_TRUE(message.contains("mis de cote sous:\n" + file.getFullPathName() + ".bad")) << message;
                EXPECT_NE(logged.find(file.getFullPathName().toStdString() + " could not be read"), std::string::npos)
                    << logged;
                EXPECT_FALSE(file.exists());
                EXPECT_EQ(readFile(files.file(std::string(c.name) + ".bad")), c.text);
            } else {
                EXPECT_EQ(boxes.shown.size(), 1u) << "said once";
                EXPECT_EQ(logged, "");
            }
        }
    }
}

TEST(LastPresetAcrossStarts, ATimerGoneBeforeItsTimeDoesNothing)
{
    TempHome home;
    ManualScheduler scheduler;
    LeslieController controller;
    {
        // The timer is destroyed at the end of this block, before any time has passed. Its wake-up
        // must not reach the dead object when the clock then runs well past the delay.
        LastPresetTimer timer(controller, scheduler);
    }
    scheduler.advance(5000);
    EXPECT_EQ(controller.getHornRPMSlow(), 40.32f);
}

} // namespace
