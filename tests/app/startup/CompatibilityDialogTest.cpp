/*
 * Drives CompatibilityDialog from a list of requirements through to the result it reports. Some
 * tests build a dialog directly and inspect its labels and buttons. Others launch it in a window,
 * click, and pump messages so that the click, the closing and the result callback can run. The
 * fixture collects results and requested URLs, and closes a window still open at the end of a
 * test. Settings and crash files are written beforehand or read back afterwards to check what the
 * dialog stored, showed or deleted.
 */
#include "StartupFixture.h"

#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "startup/CompatibilityDialog.h"
#include "startup/CrashReporter.h"
#include "startup/SafeModeManager.h"

namespace {

using Dialog = CompatibilityDialog;
using Requirement = SystemCompatibility::Requirement;

// Describes a machine that passes all seven checks. The tests then spoil single entries of this
// list, so the outcome doesn't depend on the memory, disk or display of the real machine.
juce::Array<Requirement> goodRequirements()
{
    SystemCompatibility::SystemInfo machine;
    // The version fields come from the platform the test runs on, not from fixed values. The
    // details test relies on this when it expects "Non-Windows (Build )".
    SystemCompatibility::detectWindowsVersion(machine);
    machine.is64Bit = true;
    // The sizes are in mebibytes, and shifting by 20 turns them into bytes: 8192 gives 8 GiB. The
    // cast must come before the shift, because 8192 << 20 is 2^33 and doesn't fit in a 32-bit int.
    machine.totalMemoryBytes = machine.availableMemoryBytes = juce::uint64(8192) << 20;
    machine.freeDiskBytes = juce::uint64(102400) << 20;
    machine.displayWidth = 1920;
    machine.displayHeight = 1080;
    return SystemCompatibility::buildRequirements(machine, true, true);
}

// Marks one requirement as unmet and sets its severity, whatever severity it was built with. The
// name must match exactly, since an unknown name returns the list with everything still met.
juce::Array<Requirement> failing(const char* name, bool critical)
{
    auto list = goodRequirements();
    for (auto& r : list)
        if (r.name == name) {
            r.met = false;
            r.critical = critical;
        }
    return list;
}

class CompatibilityDialogTest : public StartupFixture {
protected:
    // Results in the order they were reported, across all dialogs launched in one test. Comparing
    // the whole vector also catches a result reported twice.
    std::vector<Dialog::DialogResult> results;
    juce::StringArray openedUrls;

    // A dialog in its own window, as the launchers make it.
    Dialog* launch(Dialog::DialogType type, const juce::Array<Requirement>& requirements = goodRequirements())
    {
        // The callbacks and the raw pointer have to be set up before the dialog is moved into its
        // window. The returned pointer is only valid while that window is open, so tests mustn't
        // use it after closing.
        auto dialog = std::make_unique<Dialog>(type);
        dialog->showRequirements(requirements);
        dialog->onResult = [this](Dialog::DialogResult r) { results.push_back(r); };
        // Records the address in place of opening it, so a test can check the request without
        // starting a browser.
        dialog->openUrl = [this](const juce::String& url) { openedUrls.add(url); };
        auto* shown = dialog.get();
        window = Dialog::launch(std::move(dialog), "Corvanthe", false, false);
        // Lets the window finish opening before the test acts on it.
        pumpMessages();
        return shown;
    }

    // A window left open would hold the line of boxes, and the next test's
    // dialog would wait behind it.
    void TearDown() override
    {
        // The pointer is null if the test already closed its window; the cast then gives null too
        // and nothing is done. Otherwise ending the modal state starts the closing, and the pump
        // below lets it finish.
        if (auto* dialogWindow = dynamic_cast<juce::DialogWindow*>(window.getComponent()))
            dialogWindow->exitModalState(0);
        pumpMessages();
    }

    // The window deletes itself, and the dialog, once it has closed.
    bool isClosed() const { return window == nullptr; }

    // Becomes null by itself when the window is deleted, which is what isClosed() tests. A plain
    // pointer would be left dangling.
    juce::Component::SafePointer<juce::Component> window;
};

TEST_F(CompatibilityDialogTest, TheSummaryAndButtonsFollowTheUnmetRequirements)
{
    const struct {
        const char* name;
        juce::Array<Requirement> requirements;
        const char* summary;
        juce::Colour colour;
        bool continueEnabled;
        bool download;
    } cases[] = {
        { "all met", goodRequirements(), "7 checks passed - all good!", juce::Colours::limegreen, true, false },
        { "small display", failing("Display Resolution", false), "7 checks completed - some warnings.",
          juce::Colours::khaki, true, false },
        { "32-bit", failing("System Architecture", true),
          "Critical issues detected - please resolve before continuing.", juce::Colours::indianred, false, false },
        { "missing libraries", failing("System Libraries", true),
          "Critical issues detected - please resolve before continuing.", juce::Colours::indianred, false, true },
        { "missing runtime", failing("Visual C++ Runtime", true),
          "Critical issues detected - please resolve before continuing.", juce::Colours::indianred, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A critical dialog starts with its download button shown, so the rows expecting it hidden
        // prove that showRequirements() takes it away. Only missing libraries or a missing runtime
        // keep it.
        Dialog dialog(Dialog::CriticalError);
        dialog.showRequirements(c.requirements);
        EXPECT_EQ(dialog.messageLabel.getText(), c.summary);
        EXPECT_EQ(dialog.messageLabel.findColour(juce::Label::textColourId), c.colour);
        EXPECT_EQ(dialog.continueButton.isEnabled(), c.continueEnabled);
        EXPECT_EQ(dialog.downloadButton.isVisible(), c.download);
        ASSERT_NE(dialog.getCheckList(), nullptr);
        // The list has a row for each requirement, met or not, so the count stays at seven in
        // every case.
        EXPECT_EQ(dialog.getCheckList()->getModel()->getNumRows(), 7);
    }
}

TEST_F(CompatibilityDialogTest, EachSituationHasItsTextsAndButtons)
{
    const struct {
        Dialog::DialogType type;
        const char* title;
        const char* message;
        const char* continueText;
        // The flags are listed in this order in each row below: continue, safe mode, reset, exit,
        // download, toggle.
        bool continueShown, safeModeShown, resetShown, exitShown, downloadShown, toggleShown;
    } cases[] = {
        { Dialog::SystemCheck, "Corvanthe - System Check", "Checking system compatibility...", "Continue", true, false,
          false, true, false, true },
        { Dialog::CrashRecovery, "Corvanthe - Recovery", "Corvanthe didn't start correctly last time.", "Continue",
          true, true, true, true, false, false },
        { Dialog::SafeModePrompt, "Corvanthe - Safe Mode", "Would you like to start in Safe Mode?", "Normal Start",
          true, true, false, true, false, true },
        { Dialog::CriticalError, "Corvanthe - Critical Error", "Cannot start due to missing requirements.", "Continue",
          false, false, true, true, true, false },
        { Dialog::Warnings, "Corvanthe - Compatibility Notes", "Some issues were detected but won't prevent startup.",
          "Continue", true, false, false, false, false, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The dialog is only constructed here, with no checks run, so the texts and buttons follow
        // from the type alone.
        const Dialog dialog(c.type);
        EXPECT_EQ(dialog.titleLabel.getText(), c.title);
        EXPECT_EQ(dialog.messageLabel.getText(), c.message);
        EXPECT_EQ(dialog.continueButton.getButtonText(), c.continueText);
        // isVisible() reports the component's own flag and not whether it is on screen, so this
        // works without a window.
        EXPECT_EQ(dialog.continueButton.isVisible(), c.continueShown);
        EXPECT_EQ(dialog.safeModeButton.isVisible(), c.safeModeShown);
        EXPECT_EQ(dialog.resetButton.isVisible(), c.resetShown);
        EXPECT_EQ(dialog.exitButton.isVisible(), c.exitShown);
        EXPECT_EQ(dialog.downloadButton.isVisible(), c.downloadShown);
        EXPECT_EQ(dialog.dontShowAgainToggle.isVisible(), c.toggleShown);
        EXPECT_TRUE(dialog.detailsButton.isVisible());
        EXPECT_FALSE(dialog.detailsEditor.isVisible());
        EXPECT_EQ(dialog.getWidth(), 600);
        EXPECT_EQ(dialog.getHeight(), 500);
    }
}

TEST_F(CompatibilityDialogTest, TheRealChecksHideTheDownloadACriticalDialogShowed)
{
    Dialog dialog(Dialog::CriticalError);
    // Without this the later check would prove nothing, since the button might have been hidden
    // from the start.
    ASSERT_TRUE(dialog.downloadButton.isVisible());
    // Runs against the real machine, so the test needs one with no critical issue and no missing
    // libraries or runtime.
    dialog.runChecks();
    EXPECT_FALSE(dialog.downloadButton.isVisible());
    EXPECT_TRUE(dialog.continueButton.isEnabled());
}

TEST_F(CompatibilityDialogTest, ContinueStoresTheTickAndReportsOnceClosed)
{
    auto* dialog = launch(Dialog::SystemCheck);
    // Only sets the tick. The preference is stored when Continue is clicked.
    dialog->dontShowAgainToggle.setToggleState(true, juce::dontSendNotification);
    // triggerClick() posts a message instead of clicking at once, so nothing has happened until
    // the messages are pumped.
    dialog->continueButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(results, std::vector { Dialog::Continue });
    EXPECT_TRUE(isClosed());
    EXPECT_TRUE(Dialog::loadDontShowAgainPreference());
    EXPECT_NE(readFile(configPath("compat_prefs.xml")).find("<CompatPrefs dontShowAgain=\"1\"/>"), std::string::npos);
}

TEST_F(CompatibilityDialogTest, ContinueUntickedLeavesTheStoredPreferenceAsItWas)
{
    // The stored value is the opposite of the unticked toggle. If Continue wrote the toggle's
    // state regardless, the 1 would be lost.
    const auto stored = writeConfig("compat_prefs.xml", "<CompatPrefs dontShowAgain=\"1\"/>");
    launch(Dialog::Warnings)->continueButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(results, std::vector { Dialog::Continue });
    EXPECT_EQ(readFile(stored), "<CompatPrefs dontShowAgain=\"1\"/>");
}

TEST_F(CompatibilityDialogTest, SafeModeAndExitCloseWithTheirResults)
{
    launch(Dialog::SafeModePrompt)->safeModeButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE(isClosed());
    EXPECT_TRUE(SafeModeManager::getInstance().isSafeModeActive());
    // A newly built manager has none of the shared instance's state, so it can only be active if
    // safe mode was written to disk.
    EXPECT_TRUE(SafeModeManager().isSafeModeActive()) << "stored";

    // The first window must be closed before this launch, because a dialog waits behind one that
    // is still open. Both results then collect in the same vector.
    launch(Dialog::CriticalError)->exitButton.triggerClick();
    pumpMessages();
    EXPECT_TRUE(isClosed());
    EXPECT_EQ(results, (std::vector { Dialog::SafeMode, Dialog::Exit }));
}

TEST_F(CompatibilityDialogTest, ClosingTheWindowReportsTheResultAsItStood)
{
    launch(Dialog::SystemCheck);
    ASSERT_FALSE(isClosed());
    // Calls the handler of the title bar's close button directly, so no button of the dialog
    // itself is involved.
    dynamic_cast<juce::DialogWindow*>(window.getComponent())->closeButtonPressed();
    // The window still exists at this point and is only hidden. It is deleted once messages are
    // pumped, so this check has to come before the pump.
    EXPECT_FALSE(window->isVisible()) << "hidden at once";
    pumpMessages();
    EXPECT_TRUE(isClosed());
    // No button was clicked, so the dialog reports the result it started with, which is Continue.
    EXPECT_EQ(results, std::vector { Dialog::Continue });
}

TEST_F(CompatibilityDialogTest, DownloadAndDetailsLeaveTheDialogOpen)
{
    auto* dialog = launch(Dialog::SystemCheck, failing("Display Resolution", false));
    // The button isn't offered in this situation, but a triggered click doesn't need it to be
    // visible.
    dialog->downloadButton.triggerClick();
    dialog->detailsButton.triggerClick();
    pumpMessages();
    EXPECT_EQ(openedUrls, juce::StringArray { SystemCompatibility::getVCRedistDownloadUrl() });
    EXPECT_TRUE(dialog->detailsEditor.isVisible());
    EXPECT_EQ(dialog->detailsButton.getButtonText(), "Hide Details");
    const auto text = dialog->detailsEditor.getText();
    // The text is compared in pieces, which leaves out values in between such as the amount of
    // RAM.
    EXPECT_TRUE(text.startsWith("=== SYSTEM COMPATIBILITY DETAILS ===\n\nWindows: Non-Windows (Build )\n"
                                "Architecture: 64-bit\nRAM: "));
    EXPECT_TRUE(text.contains("VC++ Runtime: \n\n=== REQUIREMENTS ===\n\n[OK] Windows Version\n     Non-Windows (Build )\n\n"));
    EXPECT_TRUE(text.endsWith("[FAIL] Display Resolution\n     1920x1080\n     -> Some UI elements may not display "
                              "correctly at low resolutions.\n\n"));
    // With the details open, the check list has to end above the editor so that the two don't
    // overlap.
    EXPECT_LT(dialog->getCheckList()->getBottom(), dialog->detailsEditor.getY());

    dialog->detailsButton.triggerClick();
    pumpMessages();
    EXPECT_FALSE(dialog->detailsEditor.isVisible());
    EXPECT_EQ(dialog->detailsButton.getButtonText(), "View Details");
    EXPECT_FALSE(isClosed());
    EXPECT_TRUE(results.empty());
}

TEST_F(CompatibilityDialogTest, ARecoveryDialogShowsTheLastCrash)
{
    // The line breaks fall between attributes or elements, where XML treats them as plain white
    // space.
    writeConfig("logs/last_crash.xml", R"(<CrashReport timestamp="2026-12-15T20:36:50.000Z" exceptionType="SIGSEGV"
        exceptionMessage="Signal 11"><AudioState device="Default" api="JUCE Audio" bufferSize="256" sampleRate="48000.0"/>
        <StackTrace>#0 0x1</StackTrace></CrashReport>)");
    // The process-wide reporter may have read an earlier test's HOME.
    CrashReporter::getInstance().loadCrashLog();
    auto* dialog = launch(Dialog::CrashRecovery);
    dialog->showDetails();
    // The expected time goes through the same conversion to local time as the dialog's, so the
    // test passes in any time zone.
    const auto time = juce::Time::fromISO8601("2026-12-15T20:36:50.000Z").toString(true, true, true, false);
    // The sample rate is stored as "48000.0" but must be shown without its decimals.
    EXPECT_EQ(dialog->detailsEditor.getText(), "=== CRASH REPORT ===\n\nTime: " + time
                                                   + "\nException: SIGSEGV\nMessage: Signal 11\n\n"
                                                     "=== AUDIO STATE ===\nDevice: Default\nAPI: JUCE Audio\n"
                                                     "Buffer: 256\nSample Rate: 48000\n\n=== STACK TRACE ===\n#0 0x1");
}

TEST_F(CompatibilityDialogTest, ResetAsksFirstAndDeletesOnlyWhenConfirmed)
{
    // Has to exist before the reset button is clicked, so that the confirmation is recorded and
    // can be answered from the test.
    RecordedBoxes boxes;
    const auto mappings = writeConfig("midi_mappings.xml", "<Mappings/>");
    const auto safeModeFile = writeConfig("safemode_settings.xml", "<SafeModeSettings active=\"1\"/>");
    auto* dialog = launch(Dialog::CrashRecovery);

    dialog->resetButton.triggerClick();
    pumpMessages();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0].box;
    EXPECT_EQ(box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(box.title, "Reset All Settings");
    EXPECT_EQ(box.message, "This will delete all your settings, presets, and MIDI mappings.\n\n"
                           "Are you sure you want to continue?");
    EXPECT_EQ(box.buttons, juce::StringArray({ "Reset Everything", "Cancel" }));
    // 0 stands for Cancel although it is the second button, and 1 for the first, "Reset
    // Everything". After Cancel the files, the window and the results must be untouched, and the
    // dialog must be able to ask again.
    boxes.answer(0);
    pumpMessages();
    EXPECT_TRUE(exists(mappings));
    EXPECT_FALSE(isClosed());
    EXPECT_TRUE(results.empty());

    dialog->resetButton.triggerClick();
    pumpMessages();
    boxes.answer(1);
    pumpMessages();
    EXPECT_FALSE(exists(mappings));
    EXPECT_FALSE(exists(safeModeFile));
    EXPECT_TRUE(isClosed());
    EXPECT_EQ(results, std::vector { Dialog::ResetSettings });
}

TEST_F(CompatibilityDialogTest, AConfirmationAnsweredAfterTheDialogWentResetsNothing)
{
    RecordedBoxes boxes;
    const auto mappings = writeConfig("midi_mappings.xml", "<Mappings/>");
    launch(Dialog::CrashRecovery)->resetButton.triggerClick();
    pumpMessages();
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Closes the dialog while its confirmation is still unanswered, so the answer below arrives
    // when the dialog no longer exists.
    dynamic_cast<juce::DialogWindow*>(window.getComponent())->closeButtonPressed();
    pumpMessages();
    ASSERT_TRUE(isClosed());

    boxes.answer(1);
    pumpMessages();
    EXPECT_TRUE(exists(mappings));
    // The single result comes from closing the window. The late confirmation must neither delete
    // the file nor add ResetSettings.
    EXPECT_EQ(results, std::vector { Dialog::Continue });
}

TEST_F(CompatibilityDialogTest, NothingOpensWhenOnlyWarningsRemainAndTheUserAskedNotToSeeThem)
{
    Dialog::saveDontShowAgainPreference(true);
    // Other windows may already be open, so the count is compared with this one and not with zero.
    const int windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    std::vector<Dialog::DialogResult> answered;
    EXPECT_FALSE(Dialog::runChecksAndShow([&](Dialog::DialogResult r) { answered.push_back(r); }));
    // Checked before any messages are pumped: with no dialog to wait for, the callback has to run
    // within the call itself.
    EXPECT_EQ(answered, std::vector { Dialog::Continue });
    // Gives a window that was merely queued the chance to appear before the count is compared.
    pumpMessages();
    EXPECT_EQ(juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
}

TEST_F(CompatibilityDialogTest, TheSelectedRowIsPaintedAlikeWhateverItsParity)
{
    auto* dialog = launch(Dialog::SystemCheck);
    auto* list = dialog->getCheckList();
    ASSERT_NE(list, nullptr);
    // Paints the list afresh on each call, so a changed selection shows up. Rows are sampled 50
    // pixels apart, near the left edge and just below the row's top: row 1 is read at x 3, y 53.
    auto background = [list](int row) {
        const auto snapshot = list->createComponentSnapshot(list->getLocalBounds());
        return snapshot.getPixelAt(3, row * 50 + 3).getARGB();
    };
    EXPECT_EQ(background(0), 0xff2a2a35u);
    EXPECT_EQ(background(1), 0xff252530u);
    list->selectRow(1);
    EXPECT_EQ(background(1), 0xff404050u);
    // Selecting row 0 must also release row 1, which goes back to its own unselected shade and not
    // to that of row 0.
    list->selectRow(0);
    EXPECT_EQ(background(0), 0xff404050u);
    EXPECT_EQ(background(1), 0xff252530u);
}

} // namespace
