/*
 * Feeds StartupChecker a pretend machine and checks what it reports, shows, stores and quits on.
 * The Environment callbacks read the fixture's members, so a test spoils the machine by changing a
 * member before it calls the checker. RecordedBoxes holds the message boxes back, and a test
 * checks what was shown before it calls answer() and looks at what that choice caused. The crash
 * tests first lay down the files of failed starts and load them, then run the checks. Files live
 * in the fixture's temporary home, but a quit request belongs to the whole process and outlives
 * the test that caused it.
 */
#include "StartupFixture.h"

#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "startup/CompatibilityDialog.h"
#include "startup/StartupChecker.h"

#include <iostream>

namespace {

using Requirement = SystemCompatibility::Requirement;
using Result = StartupChecker::Result;

// Sets just the fields these tests need: the checker builds a finding as name, colon, detail, so
// "Disk Space" with "0 MB available" is expected back as "Disk Space: 0 MB available".
Requirement requirement(const char* name, bool met, bool critical, const char* detail)
{
    Requirement r;
    r.name = name;
    r.met = met;
    r.critical = critical;
    r.detail = detail;
    return r;
}

// One input device is enough to keep the "No MIDI input devices detected" warning away.
MidiCompatibility::MidiDeviceInfo keyboard()
{
    MidiCompatibility::MidiDeviceInfo d;
    d.identifier = "keys";
    d.name = "Keys";
    d.isInput = true;
    return d;
}

// Reads process-wide state that the fixture does not reset, so expecting false holds only while no
// earlier test in the process has made the checker quit.
bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

// A machine where everything is fine, which each test then spoils.
class StartupCheckerTest : public StartupFixture {
protected:
    SafeModeManager safeMode;
    juce::StringArray openedUrls;
    StartupChecker::Environment environment;

    StartupCheckerTest()
    {
        // The callbacks capture this and read the members when called, so a change made after
        // construction is seen by the next check.
        environment.requirements = [this] { return requirements; };
        environment.recommendedAudio = [this] { return audio; };
        environment.midiInputs = [this] { return midiInputs; };
        // The checker gets the fixture's own manager instead of the singleton, so a test can
        // prepare its state beforehand and inspect it afterwards.
        environment.safeModeManager = &safeMode;
        environment.openUrl = [this](const juce::String& url) { openedUrls.add(url); };
        audio.api = AudioCompatibility::MME;
        audio.sampleRate = 48000.0;
        audio.bufferSize = 256;
    }

    // These members stand below the constructor but are initialised before its body runs, which is
    // why the body may already assign to audio.
    juce::Array<Requirement> requirements { requirement("System Memory", true, false, "8192 MB total") };
    AudioCompatibility::RecommendedSettings audio;
    juce::Array<MidiCompatibility::MidiDeviceInfo> midiInputs { keyboard() };
};

TEST_F(StartupCheckerTest, FindingsBecomeWarningsOrCriticalErrorsInOrder)
{
    // Each row gives three inputs and the exact lists expected. In the last row the unmet
    // non-critical Display Resolution and Disk Space become warnings in list order, followed by
    // the audio warning and then MIDI. The met Windows Version yields nothing although it is
    // critical, and the unmet critical System Libraries goes to criticalErrors.
    const struct {
        const char* name;
        juce::Array<Requirement> requirements;
        const char* audioWarning;
        bool midiInput;
        juce::StringArray warnings;
        juce::StringArray criticalErrors;
    } cases[] = {
        { "all good", { requirement("System Memory", true, false, "8192 MB total") }, "", true, {}, {} },
        { "no MIDI input", {}, "", false, { "No MIDI input devices detected. On-screen keyboards available." }, {} },
        { "everything at once",
          { requirement("Display Resolution", false, false, "1024x768"), requirement("Windows Version", true, true, "x"),
            requirement("System Libraries", false, true, "Missing: foo.dll"),
            requirement("Disk Space", false, false, "199 MB available (need 200 MB minimum)") },
          "No audio output found.",
          false,
          { "Display Resolution: 1024x768", "Disk Space: 199 MB available (need 200 MB minimum)",
            "Audio: No audio output found.", "No MIDI input devices detected. On-screen keyboards available." },
          { "System Libraries: Missing: foo.dll" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three inputs are set again for each row, because the rows share one fixture and
        // would otherwise inherit the previous row's values.
        requirements = c.requirements;
        audio.warning = c.audioWarning;
        midiInputs.clearQuick();
        if (c.midiInput)
            midiInputs.add(keyboard());

        const auto result = StartupChecker::performAllChecks(environment);
        EXPECT_EQ(result.warnings, c.warnings);
        EXPECT_EQ(result.criticalErrors, c.criticalErrors);
        EXPECT_EQ(result.hasWarnings, !c.warnings.isEmpty());
        // The message holds the bare audio warning, while the entry in warnings carries the
        // "Audio: " prefix.
        EXPECT_EQ(result.message, c.audioWarning);
        EXPECT_EQ(result.recommendedAudio.bufferSize, 256);
        // Expected in the rows without an input device too, so this value must not depend on one
        // being found.
        EXPECT_EQ(result.midiCapabilities.bestAPI, 1);
        // Stays false even in the row with a critical error: performAllChecks only collects
        // findings, and handleCriticalErrors is what sets shouldExit.
        EXPECT_FALSE(result.shouldExit);
        EXPECT_FALSE(result.crashDetected);
    }
}

TEST_F(StartupCheckerTest, ACriticalFailureShowsItsAlertAndQuitsOnlyOnceAnswered)
{
    // The message loop's quit request cannot be taken back: the check needs a
    // process of its own, as ctest runs it.
    if (quitRequested())
        GTEST_SKIP() << "an earlier test in this process asked to quit";
    RecordedBoxes boxes;
    // Added behind the met System Memory entry, which must not appear in the alert's text.
    requirements.add(requirement("Disk Space", false, true, "0 MB available"));
    // Returns while the alert is still open, with shouldExit already set; the quit itself waits
    // for the answer.
    const auto result = StartupChecker::runStartupChecks(true, environment);
    EXPECT_TRUE(result.shouldExit);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0].box;
    EXPECT_EQ(box.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(box.title, "CorvantheV2 - Cannot Start");
    EXPECT_EQ(box.message, "CorvantheV2 cannot start due to the following issues:\n\n"
                               + juce::String::charToString(0x2022) + " Disk Space: 0 MB available\n");
    EXPECT_EQ(box.buttons, juce::StringArray { "Exit" });

    // Lets queued messages run first, so that a quit the checker had merely queued would show up
    // in the next check.
    pumpMessages();
    EXPECT_FALSE(quitRequested()) << "the alert must be read first";
    boxes.answer(1);
    EXPECT_TRUE(quitRequested());
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(StartupCheckerTest, ALibraryFailureOffersTheDownloadOnceAndOpensItBeforeQuitting)
{
    RecordedBoxes boxes;
    Result result;
    // Both errors speak of a DLL, so a download paragraph added for each matching error would
    // appear twice.
    result.criticalErrors = { "System Libraries: Missing: foo.dll", "x: vcruntime140.DLL missing" };
    StartupChecker::handleCriticalErrors(result, true, environment);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0].box;
    EXPECT_EQ(box.buttons, juce::StringArray({ "Download Fix", "Exit" }));
    const auto paragraph = juce::String("\nPlease download and install the Visual C++ Redistributable:\n")
                           + SystemCompatibility::getVCRedistDownloadUrl();
    EXPECT_TRUE(box.message.endsWith(paragraph));
    // First and last position agree only if the paragraph occurs once; the endsWith check before
    // it rules out that both are simply "not found".
    EXPECT_EQ(box.message.indexOf(paragraph), box.message.lastIndexOf(paragraph));

    // Result 1 is the first button, "Download Fix", and it must both open the page and quit.
    boxes.answer(1);
    EXPECT_EQ(openedUrls, juce::StringArray { SystemCompatibility::getVCRedistDownloadUrl() });
    EXPECT_TRUE(quitRequested());
}

// handleCriticalErrors does not check for an empty list: it shows the heading alone and sets
// shouldExit. Whoever calls it must therefore decide first that there is something to report.
TEST_F(StartupCheckerTest, NoCriticalErrorStillShowsTheHeadingAndExits)
{
    RecordedBoxes boxes;
    Result result;
    StartupChecker::handleCriticalErrors(result, true, environment);
    EXPECT_TRUE(result.shouldExit);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.message, "CorvantheV2 cannot start due to the following issues:\n\n");
    EXPECT_EQ(boxes.shown[0].box.buttons, juce::StringArray { "Exit" });
}

TEST_F(StartupCheckerTest, WithoutDialogsACriticalFailureQuitsAtOnceAndSilently)
{
    RecordedBoxes boxes;
    requirements.add(requirement("System Architecture", false, true, "32-bit Windows detected"));
    const auto result = StartupChecker::runStartupChecks(false, environment);
    EXPECT_TRUE(result.shouldExit);
    EXPECT_EQ(result.criticalErrors, juce::StringArray { "System Architecture: 32-bit Windows detected" });
    EXPECT_TRUE(boxes.shown.empty());
    // With no box to wait for, the quit is requested within the call itself, so no messages need
    // pumping here.
    EXPECT_TRUE(quitRequested());
}

// The failed starts are counted in the same safeMode object that the environment points to, which
// is how runStartupChecks learns of them.
class CrashRecoveryTest : public StartupCheckerTest {
protected:
    // The start before this one never reached its mark, after `count` such
    // starts in a row, counted as checkStartupState counts it (no start calls
    // it: the recovery is reached only this way).
    void leaveUnfinishedStarts(int count)
    {
        writeAudioSettings();
        writeConfig(".startup_in_progress", "old");
        writeConfig(".crash_count", std::to_string(count));
        // The manager was built before the count file was written, so it has to load the count
        // now, and before checkStartupState adds the unfinished start to it: a count of 2 becomes
        // 3.
        safeMode.loadCrashCount();
        safeMode.checkStartupState();
    }
};

TEST_F(CrashRecoveryTest, WithoutDialogsTheThirdFailedStartEntersSafeModeSilently)
{
    RecordedBoxes boxes;
    leaveUnfinishedStarts(2);
    const auto result = StartupChecker::runStartupChecks(false, environment);
    EXPECT_TRUE(result.crashDetected);
    EXPECT_TRUE(result.safeMode);
    EXPECT_FALSE(result.shouldExit);
    // Looks in the file as well as the result, since safe mode has to survive into the next start.
    EXPECT_NE(readFile(configPath("safemode_settings.xml")).find("active=\"1\""), std::string::npos);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CrashRecoveryTest, WithoutDialogsASecondFailedStartOnlyRecordsTheCrash)
{
    RecordedBoxes boxes;
    leaveUnfinishedStarts(1);
    const auto result = StartupChecker::runStartupChecks(false, environment);
    EXPECT_TRUE(result.crashDetected);
    EXPECT_FALSE(result.safeMode);
    EXPECT_FALSE(exists(configPath("safemode_settings.xml")));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(CrashRecoveryTest, AfterOneFailedStartTheUserChoosesAndNormalIsKept)
{
    const struct {
        const char* name;
        // The result the box reports: 1 for the first button, 0 for the last of the two.
        int answer;
        bool safeModeAfter;
    } cases[] = { { "Safe Mode", 1, true }, { "Normal", 0, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedBoxes boxes;
        leaveUnfinishedStarts(0);
        const auto result = StartupChecker::runStartupChecks(true, environment);
        EXPECT_TRUE(result.crashDetected);
        // Safe mode is on while the question is still open, so "Normal" has to undo it, and a
        // start that dies before the answer leaves it on.
        EXPECT_TRUE(result.safeMode) << "stored before asking";
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].box.title, "CorvantheV2 - Recovery");
        EXPECT_EQ(boxes.shown[0].box.buttons, juce::StringArray({ "Safe Mode", "Normal" }));
        // A new manager shares no memory with the fixture's, so it can know of safe mode only from
        // what was stored.
        EXPECT_TRUE(SafeModeManager().isSafeModeActive());

        boxes.answer(c.answer);
        EXPECT_EQ(safeMode.isSafeModeActive(), c.safeModeAfter);
        EXPECT_EQ(SafeModeManager().isSafeModeActive(), c.safeModeAfter) << "what the next start reads";
        safeMode.markStartupSuccess();
    }
}

TEST_F(CrashRecoveryTest, AfterThreeFailedStartsSafeModeIsAnnounced)
{
    RecordedBoxes boxes;
    leaveUnfinishedStarts(2);
    const auto result = StartupChecker::runStartupChecks(true, environment);
    EXPECT_TRUE(result.safeMode);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].box.title, "CorvantheV2 - Safe Mode");
    EXPECT_TRUE(boxes.shown[0].box.message.startsWith("CorvantheV2 has crashed multiple times"));
    // Either form of a plain notice passes, with no buttons named or with "OK" spelled out.
    EXPECT_TRUE(boxes.shown[0].box.buttons.isEmpty() || boxes.shown[0].box.buttons == juce::StringArray { "OK" });
}

TEST_F(CrashRecoveryTest, AStoredSafeModeMarksTheResult)
{
    safeMode.enterSafeMode();
    const auto result = StartupChecker::runStartupChecks(true, environment);
    EXPECT_TRUE(result.safeMode);
    // No flag file was left behind, so safe mode is reported as a stored state and not as a new
    // crash.
    EXPECT_FALSE(result.crashDetected);
}

TEST_F(StartupCheckerTest, WarningsAreShownUntilTheUserAsksNotTo)
{
    RecordedBoxes boxes;
    Result result;
    result.warnings = { "Display Resolution: 1024x768", "No MIDI input devices detected. On-screen keyboards available." };
    StartupChecker::handleWarnings(result, false);
    EXPECT_TRUE(boxes.shown.empty());

    StartupChecker::handleWarnings(result, true);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto bullet = juce::String::charToString(0x2022) + " ";
    EXPECT_EQ(boxes.shown[0].box.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(boxes.shown[0].box.title, "CorvantheV2 - Compatibility Notes");
    EXPECT_EQ(boxes.shown[0].box.message, "Some compatibility notes:\n\n" + bullet + "Display Resolution: 1024x768\n"
                                              + bullet + "No MIDI input devices detected. On-screen keyboards available.\n"
                                              + "\nCorvantheV2 will continue to start normally.");
    EXPECT_EQ(boxes.shown[0].box.buttons, juce::StringArray({ "Continue", "Don't show again" }));
    // Result 0 is the second button, "Don't show again", and it must store the preference.
    boxes.answer(0);
    EXPECT_TRUE(CompatibilityDialog::loadDontShowAgainPreference());

    StartupChecker::handleWarnings(result, true);
    // The answered box stays in the list, so a size of 1 means that the second call showed
    // nothing.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

TEST_F(StartupCheckerTest, TheMarkAfterAStartRemovesTheFlagAndZeroesTheCount)
{
    writeConfig(".crash_count", "2");
    // markStartupSuccessful takes no environment, so the flag is set through the singleton here
    // and not through the fixture's manager.
    SafeModeManager::getInstance().markStartupBegin();
    ASSERT_TRUE(exists(configPath(".startup_in_progress")));
    StartupChecker::markStartupSuccessful();
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
    EXPECT_EQ(readFile(configPath(".crash_count")), "0");
}

TEST_F(StartupCheckerTest, ThisMachineStartsWithWarningsAtMost)
{
    RecordedBoxes boxes;
    // Without an environment the checker measures the real machine. Warnings depend on its
    // hardware, so they are printed and do not fail the test.
    const auto result = StartupChecker::runStartupChecks(true);
    for (const auto& w : result.warnings)
        std::cout << "Start-up warning on this machine: " << w << std::endl;
    EXPECT_TRUE(result.criticalErrors.isEmpty());
    EXPECT_FALSE(result.shouldExit);
    // Must hold even when there are warnings: runStartupChecks returns them, and handleWarnings is
    // the call that shows them.
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(StartupChecker::canStartNormally());
}

} // namespace
