/*
 * These tests drive the console logs panel directly, without a visible window: they fill its
 * editor, call its methods, then look at the log switch, the labels, the onLogsToggled callback,
 * the recorded message boxes and the text on standard output. Turning logs on goes through
 * validatePassword, turning them off through disableLogs, and both end in one message box. The
 * switch is shared by the whole process, so the fixture resets it around each test.
 */
#include "Capture.h"
#include "RecordedBoxes.h"
#include "startup/ConsoleLogsDialog.h"
#include "startup/LogManager.h"
#include "startup/ScopedCoutFilter.h"

#include <gtest/gtest.h>

namespace {

std::atomic<bool>& logSwitch() { return LogManager::getInstance().logsEnabled; }

class ConsoleLogsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { logSwitch() = false; }
    void TearDown() override { logSwitch() = false; }

    // Declared before the panel, so it is built first and destroyed last, and is there for the
    // panel's whole life.
    RecordedBoxes boxes;
    ConsoleLogsDialog panel;
    std::vector<bool> toggles;
};

TEST_F(ConsoleLogsDialogTest, OnlyTheExactPasswordTurnsTheLogsOn)
{
    // Blanks around the typed text are ignored, but letter case counts.
    const struct {
        const char* name;
        const char* expected;
        const char* typed;
        bool enables;
    } cases[] = {
        { "blanks around", "s3cret", "  s3cret ", true },
        { "other case", "s3cret", "S3CRET", false },
        { "no password set", "", "", false },
        { "no password set, something typed", "", "s3cret", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One panel serves all the cases, so whatever the previous case left behind is cleared
        // first; otherwise the count of one box below would fail from the second case on.
        logSwitch() = false;
        boxes.clear();
        toggles.clear();
        panel.onLogsToggled = [this](bool on) { toggles.push_back(on); };
        panel.setExpectedPassword(c.expected);
        panel.passwordEditor.setText(c.typed);

        // A new capture for each case, so the banner read below belongs to this case. No
        // ScopedCoutFilter is installed in this test.
        FdCapture out(1);
        panel.validatePassword();
        EXPECT_EQ(logSwitch().load(), c.enables);
        // The editor is emptied after a wrong password as well as after a right one.
        EXPECT_TRUE(panel.passwordEditor.getText().isEmpty());
        // An ASSERT, because the checks below index the first box.
        ASSERT_EQ(boxes.shown.size(), 1u);
        if (c.enables) {
            EXPECT_EQ(panel.statusLabel.getText(), "Status: ENABLED");
            EXPECT_EQ(panel.statusLabel.findColour(juce::Label::textColourId), juce::Colours::lightgreen);
            EXPECT_EQ(toggles, std::vector { true });
            EXPECT_EQ(out.take(), "\n=== CONSOLE LOGS ENABLED ===\n");
            EXPECT_EQ(boxes.shown[0].box.title, "Console Logs Enabled");
            // Nothing restarts and nothing is stored: the box must not say otherwise.
            EXPECT_FALSE(boxes.shown[0].box.message.containsIgnoreCase("restart"));
            EXPECT_FALSE(boxes.shown[0].box.message.containsIgnoreCase("persist"));
        } else {
            EXPECT_EQ(panel.statusLabel.getText(), "Status: Invalid Password");
            EXPECT_EQ(panel.statusLabel.findColour(juce::Label::textColourId), juce::Colours::red);
            EXPECT_TRUE(toggles.empty());
            EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::WarningIcon);
            EXPECT_EQ(boxes.shown[0].box.title, "Invalid Password");
            EXPECT_EQ(boxes.shown[0].box.message, "The password you entered is incorrect.\n\nPlease contact the "
                                                  "system administrator\nif you need access to debug logs.");
        }
    }
}

TEST_F(ConsoleLogsDialogTest, DisablingHidesEvenItsOwnBanner)
{
    FdCapture out(1);
    ScopedCoutFilter filter;
    // This has to follow the filter, whose constructor turns the switch off. Set earlier, it would
    // be undone and the test would start with the logs already disabled.
    logSwitch() = true;
    panel.onLogsToggled = [this](bool on) { toggles.push_back(on); };
    panel.disableLogs();
    EXPECT_FALSE(logSwitch());
    EXPECT_EQ(toggles, std::vector { false });
    EXPECT_EQ(panel.statusLabel.getText(), "Status: DISABLED");
    EXPECT_EQ(panel.statusLabel.findColour(juce::Label::textColourId), juce::Colours::lightcoral);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "Console Logs Disabled");
    // Nothing arrives although the switch was on before the call: anything disableLogs prints must
    // come after it has turned the switch off.
    EXPECT_EQ(out.take(), "");
}

TEST_F(ConsoleLogsDialogTest, ThePanelIsLaidOutInItsRows)
{
    // Called by hand to place the children. The width leaves 450 - 2 * 20 = 410 for a full row,
    // and the editor starts at 20 + 100 + 10 = 130 and ends at 430, the same right edge.
    panel.resized();
    EXPECT_EQ(panel.getWidth(), 450);
    EXPECT_EQ(panel.getHeight(), 280);
    EXPECT_EQ(panel.infoLabel.getBounds(), juce::Rectangle<int>(20, 20, 410, 80));
    EXPECT_EQ(panel.passwordLabel.getBounds(), juce::Rectangle<int>(20, 110, 100, 30));
    EXPECT_EQ(panel.passwordEditor.getBounds(), juce::Rectangle<int>(130, 110, 300, 30));
    // The rows follow from the heights above: the password row ends at 110 + 30 = 140, the buttons
    // start 15 lower at 155 and end at 190, and the status starts 15 lower again at 205.
    EXPECT_EQ(panel.enableButton.getBounds(), juce::Rectangle<int>(55, 155, 140, 35));
    EXPECT_EQ(panel.disableButton.getBounds(), juce::Rectangle<int>(215, 155, 140, 35));
    EXPECT_EQ(panel.statusLabel.getBounds(), juce::Rectangle<int>(20, 205, 410, 40));
}

} // namespace
