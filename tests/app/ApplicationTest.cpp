// The application object's start-up on the real engine and the test output.
#include "Capture.h"
#include "CorvantheApplication.h"
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "JucePrinters.h"
#include "MainWindow.h"
#include "ManualScheduler.h"
#include "MessagePump.h"
#include "RecordedBoxes.h"
#include "TestAudioDevice.h"
#include "TempFiles.h"
#include "dialogs/AudioMidiSettingsLauncher.h"
#include "dialogs/ExpressionRangeLauncher.h"
#include "startup/InstanceLock.h"
#include "startup/LogManager.h"
#include "startup/SafeModeManager.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

struct FormatCase {
    const char* name;
    const char* settingsXml;  // null: no settings.xml
    int sampleRate, bufferSize;
    juce::StringArray boxTitles;  // the notices raised on the way
};

class ApplicationFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(ApplicationFormat, EngineRunsInTheChosenFormatBeforeTheWindowOpens)
{
    const auto& c = GetParam();
    TestAudioDevice device;
    if (c.settingsXml)
        device.home().tree().write(".config/CorvantheV2Dirty/settings.xml", c.settingsXml);
    ManualScheduler clock;
    RecordedBoxes boxes;
    CorvantheApplication app(clock);
    app.initialise({});
    pumpMessages();
    EXPECT_EQ(boxes.titles(), c.boxTitles);
    ASSERT_NE(app.getEngine(), nullptr);
    EXPECT_TRUE(app.getEngine()->isRunning());
    EXPECT_EQ(app.getEngine()->getSampleRate(), c.sampleRate);
    EXPECT_EQ(app.getEngine()->getBufferSize(), c.bufferSize);

    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "CorvantheV2 Clean");
    EXPECT_FALSE(window->isResizable());
    ASSERT_NE(window->getContentComponent(), nullptr);
    EXPECT_EQ(window->getContentComponent()->getBounds().getWidth(), 1200);
    EXPECT_EQ(window->getContentComponent()->getBounds().getHeight(), 690);
    pumpMessages();
    app.shutdown();
    EXPECT_EQ(app.getMainWindow(), nullptr);
    EXPECT_EQ(app.getEngine(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ApplicationFormat,
    testing::Values(FormatCase { "NoSettings", nullptr, 48000, 256, {} },
                    FormatCase { "Stored", R"(<CorvantheSettings><Audio sampleRate="44100" bufferSize="128"/></CorvantheSettings>)",
                                 44100, 128, {} },
                    // Inside the engine's range but not the settings': the settings' defaults.
                    FormatCase { "BufferTooLarge", R"(<CorvantheSettings><Audio sampleRate="48000" bufferSize="4096"/></CorvantheSettings>)",
                                 48000, 512, {} },
                    FormatCase { "ForeignFile", "<Foo/>", 48000, 512, { "Settings" } }),
    [](const auto& info) { return info.param.name; });

// A fresh install runs its start-up format; saving the expression range
// must not store another one: settings.xml then names no format but the one
// that plays, the Audio/MIDI dialog shows what plays, and the next start
// plays it again. Each save way: the range left as it opened, and changed.
TEST(ApplicationSettings, AnExpressionRangeSavedOnAFreshInstallKeepsTheFormatThatPlays)
{
    const std::pair<int, int> ranges[] = { { 0, 127 }, { 10, 100 } };
    for (const auto& [min, max] : ranges) {
        SCOPED_TRACE(testing::Message() << min << ".." << max);
        TestAudioDevice device;
        ManualScheduler clock;
        RecordedBoxes boxes;
        const auto settingsFile = SettingsManager::getSettingsFile();
        {
            CorvantheApplication app(clock, [] { return StartupChecker::Result(); });
            app.initialise({});
            pumpMessages();
            ASSERT_EQ(app.getEngine()->getBufferSize(), 256);
            auto& console = dynamic_cast<CorvantheUIComponent&>(*app.getMainWindow()->getContentComponent());
            console.showExpressionRangeDialog();
            auto* range = console.getExpressionRange().getDialog();
            ASSERT_NE(range, nullptr);
            range->minSlider.setValue(min, juce::sendNotificationSync);
            range->maxSlider.setValue(max, juce::sendNotificationSync);
            range->getSaveButton().onClick();
            pumpMessages();

            const auto xml = juce::parseXML(settingsFile);
            ASSERT_NE(xml, nullptr) << "the range is stored";
            EXPECT_EQ(xml->getIntAttribute("ExpressionMin", -1), min);
            EXPECT_EQ(xml->getIntAttribute("ExpressionMax", -1), max);
            if (const auto* audio = xml->getChildByName("Audio")) {
                EXPECT_EQ(audio->getIntAttribute("sampleRate", 48000), 48000) << settingsFile.loadFileAsString();
                EXPECT_EQ(audio->getIntAttribute("bufferSize", 256), 256) << settingsFile.loadFileAsString();
            }

            console.showAudioMidiSettings();
            auto* settings = console.getAudioMidiSettings()->getDialog();
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->getContent().getSampleRateChoice().getText(), "48 000 Hz");
            EXPECT_TRUE(settings->getContent().getBufferChoice().getText().startsWith("256 "))
                << settings->getContent().getBufferChoice().getText();
            settings->closeButtonPressed();
            pumpMessages();
            app.shutdown();
        }
        CorvantheApplication next(clock, [] { return StartupChecker::Result(); });
        next.initialise({});
        pumpMessages();
        ASSERT_NE(next.getEngine(), nullptr);
        EXPECT_TRUE(next.getEngine()->isRunning());
        EXPECT_EQ(next.getEngine()->getSampleRate(), 48000);
        EXPECT_EQ(next.getEngine()->getBufferSize(), 256);
        EXPECT_EQ(SettingsManager().loadSettings().expressionMax, max) << "the range is read back";
        EXPECT_TRUE(boxes.shown.empty()) << boxes.titles().joinIntoString(", ");
        next.shutdown();
    }
}

// The organ as it starts, on a display of its own with no window manager.
struct MainWindowFocus : ::testing::Test {
    MainWindowFocus() { app.initialise({}); }
    ~MainWindowFocus() override { app.shutdown(); }

    TestAudioDevice device;
    ManualScheduler clock;
    CorvantheApplication app { clock, [] { return StartupChecker::Result(); } };
};

// A box takes JUCE's focus before the window system has taken the console's
// window's away, so the window's peer never learns which of its components
// had it; when the system gives the window the focus back, JUCE gives it to
// the window itself. The keys typed next must still play the manual.
TEST_F(MainWindowFocus, FocusGivenToTheWindowGoesToTheComponentThatHadItLast)
{
    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    auto& upper = dynamic_cast<CorvantheUIComponent&>(*window->getContentComponent()).getManualKeyboard(0);
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    peer->grabFocus();
    ASSERT_TRUE(peer->isFocused()) << "a display of its own, with no window manager";
    // The window system's answer is in before the box takes the focus.
    pumpMessages();
    upper.grabKeyboardFocus();
    pumpMessages();
    ASSERT_TRUE(upper.hasKeyboardFocus(false));
    ASSERT_EQ(peer->getLastFocusedSubcomponent(), window) << "the peer has not seen the manual's focus";

    peer->handleFocusGain();
    EXPECT_TRUE(upper.hasKeyboardFocus(false));
}

// Space and F1 work without a click once the console shows.
TEST_F(MainWindowFocus, TheConsoleHasTheKeysFromLaunch)
{
    auto* window = app.getMainWindow();
    ASSERT_NE(window, nullptr);
    pumpMessages();
    EXPECT_TRUE(window->getPeer()->isFocused());
    EXPECT_TRUE(window->getContentComponent()->hasKeyboardFocus(false));
}

TEST(ApplicationStart, ChecksThatAskToExitLeaveNothingBuilt)
{
    TestAudioDevice device;
    ManualScheduler clock;
    bool checked = false;
    CorvantheApplication app(clock, [&checked] {
        checked = true;
        StartupChecker::Result result;
        result.shouldExit = true;
        return result;
    });
    app.initialise({});
    EXPECT_TRUE(checked);
    EXPECT_EQ(app.getEngine(), nullptr);
    EXPECT_EQ(app.getMainWindow(), nullptr);
    EXPECT_EQ(clock.numPending(), 0u) << "no five-second mark";
    app.shutdown();
}

TEST(InstanceLocks, OneHolderPerFileUntilItGoes)
{
    TempDir dir;
    const juce::File mine(dir.file("a/instance.lock")), theirs(dir.file("b/instance.lock"));
    auto first = std::make_unique<InstanceLock>(mine);
    EXPECT_FALSE(first->heldElsewhere());
    EXPECT_TRUE(InstanceLock(mine).heldElsewhere());
    EXPECT_FALSE(InstanceLock(theirs).heldElsewhere()) << "another user's lock";
    first.reset();
    EXPECT_FALSE(InstanceLock(mine).heldElsewhere()) << "released with its holder";

    // A lock file this user may not write (left by a run as another account) still locks.
    const juce::File readOnly(dir.write("d/instance.lock", ""));
    ASSERT_TRUE(readOnly.setReadOnly(true));
    const InstanceLock held(readOnly);
    EXPECT_FALSE(held.heldElsewhere());
    EXPECT_TRUE(InstanceLock(readOnly).heldElsewhere());

    // A lock file that cannot be made at all does not keep the organ from
    // starting, nor a second one from giving way.
    dir.write("c", "a file where the folder should be");
    const juce::File cannotBeMade(dir.file("c/instance.lock"));
    auto alone = std::make_unique<InstanceLock>(cannotBeMade);
    EXPECT_FALSE(alone->heldElsewhere());
    EXPECT_TRUE(InstanceLock(cannotBeMade).heldElsewhere());
    EXPECT_FALSE(InstanceLock(juce::File(dir.file("e/instance.lock"))).heldElsewhere()) << "another home's";
    alone.reset();
    EXPECT_FALSE(InstanceLock(cannotBeMade).heldElsewhere()) << "released with its holder";
}

TEST(ApplicationStart, ASecondStartLeavesEverythingToTheFirst)
{
    TestAudioDevice device;
    const InstanceLock running(InstanceLock::userLockFile());
    ManualScheduler clock;
    bool checked = false;
    bool quitAsked = false;
    CorvantheApplication app(
        clock,
        [&checked] {
            checked = true;
            return StartupChecker::Result();
        },
        [&quitAsked] { quitAsked = true; });
    app.initialise({});
    EXPECT_TRUE(quitAsked);
    EXPECT_FALSE(checked);
    EXPECT_EQ(app.getEngine(), nullptr);
    EXPECT_EQ(app.getMainWindow(), nullptr);
    EXPECT_FALSE(SafeModeManager::getCrashFlagFile().exists()) << "the first one's start-up record is its own";
    EXPECT_EQ(clock.numPending(), 0u);
    app.shutdown();
}

TEST(ApplicationStart, TheStartIsMarkedGoodAfterFiveSeconds)
{
    TestAudioDevice device;
    ManualScheduler clock;
    CorvantheApplication app(clock, [] { return StartupChecker::Result(); });
    app.initialise({});
    const auto flag = SafeModeManager::getCrashFlagFile();
    EXPECT_TRUE(flag.getFullPathName().startsWith(juce::String(device.home().home())));
    EXPECT_TRUE(flag.existsAsFile());
    clock.advance(4999);
    EXPECT_TRUE(flag.existsAsFile());
    clock.advance(1);
    EXPECT_FALSE(flag.existsAsFile());
    app.shutdown();
}

// A quit a second after the start, while delayed calls wait (the overlay's
// steps, the start-up mark, the tooltips' rest): each is dropped unrun, on
// the application's scheduler and on the system one that boxes use.
TEST(ApplicationStart, AQuitDropsEveryCallStillWaiting)
{
    TestAudioDevice device;
    ManualScheduler clock;
    CorvantheApplication app(clock, [] { return StartupChecker::Result(); });
    app.initialise({});
    pumpMessages();
    clock.advance(1000);
    ASSERT_GT(clock.numPending(), 0u);
    auto held = std::make_shared<int>(0);
    Scheduler::system().callAfterDelay(60000, [held] {});
    app.shutdown();
    EXPECT_EQ(clock.numPending(), 0u);
    EXPECT_EQ(held.use_count(), 1);
    clock.advance(10000);
    EXPECT_TRUE(SafeModeManager::getCrashFlagFile().existsAsFile()) << "the start-up mark never ran";
}

TEST(ApplicationStart, StandardOutputIsFilteredWhileTheConsoleLives)
{
    TestAudioDevice device;
    ManualScheduler clock;
    auto* original = std::cout.rdbuf();
    CorvantheApplication app(clock, [] { return StartupChecker::Result(); });
    app.initialise({});
    EXPECT_NE(std::cout.rdbuf(), original);
    {
        FdCapture out(1);
        std::cout << "hidden" << std::endl;
        LogManager::getInstance().logsEnabled = true;
        std::cout << "shown" << std::endl;
        LogManager::getInstance().logsEnabled = false;
        // The audio thread's status lines reach the descriptor too, past the
        // filter by design, whenever their count comes round.
        std::string passed;
        std::istringstream lines(out.take());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("[Corvanthe", 0) != 0)
                passed += line + "\n";
        EXPECT_EQ(passed, "shown\n");
        EXPECT_TRUE(std::cout.good());
    }
    app.shutdown();
    EXPECT_EQ(std::cout.rdbuf(), original);
}

} // namespace
