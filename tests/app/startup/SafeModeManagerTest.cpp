/*
 * These tests check how unfinished starts are counted and when they lead to safe mode, how the
 * safe mode settings are stored, and what a reset deletes. The state lives in small files in the
 * configuration folder: a flag for a start in progress, a crash count and the safe mode settings.
 * checkStartupState evaluates what the last start left, markStartupBegin writes the flag, and
 * markStartupSuccess removes it. A manager reads the files when it is constructed, so tests
 * prepare them first and use a new manager to see what was really stored.
 */
#include "StartupFixture.h"

#include "startup/SafeModeManager.h"

#include <regex>
#include <vector>

namespace {

using StartupState = SafeModeManager::StartupState;

// The root's attributes in file order, as name=value.
std::vector<std::string> attributesOf(const std::string& xmlText, const char* root)
{
    // Text that does not parse or has another root gives an empty list, so a comparison with
    // expected attributes fails instead of crashing.
    std::vector<std::string> attributes;
    const auto xml = juce::parseXML(juce::String(xmlText));
    if (xml == nullptr || !xml->hasTagName(root))
        return attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.push_back((xml->getAttributeName(i) + "=" + xml->getAttributeValue(i)).toStdString());
    return attributes;
}

class SafeModeManagerTest : public StartupFixture {};

TEST_F(SafeModeManagerTest, AStartWritesTheFlagWithTheTimeAndASuccessRemovesItWithoutACountFile)
{
    SafeModeManager manager;
    manager.markStartupBegin();
    ASSERT_TRUE(exists(configPath(".startup_in_progress")));
    // The time of the run is not known in advance, so only its form is checked: day, short month
    // name, year and a twelve-hour clock.
    const std::regex timeText(R"(^\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2}(am|pm)$)");
    EXPECT_TRUE(std::regex_match(readFile(configPath(".startup_in_progress")), timeText))
        << readFile(configPath(".startup_in_progress"));

    manager.markStartupSuccess();
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
    // There was no count to reset, so a successful start does not create the file. Where a count
    // exists, it is set to 0 instead.
    EXPECT_FALSE(exists(configPath(".crash_count")));
    EXPECT_FALSE(manager.wasPreviousCrashDetected());
}

TEST_F(SafeModeManagerTest, TheThirdUnfinishedStartEntersSafeModeWithTheDefaultChoices)
{
    // Without the audio settings file the start would be taken for a first run and the flag
    // ignored.
    writeAudioSettings();
    writeConfig(".startup_in_progress", "old");
    // Two unfinished starts are on record. The flag left behind makes this the third, and at three
    // safe mode begins.
    writeConfig(".crash_count", "2");
    SafeModeManager manager;

    EXPECT_EQ(manager.checkStartupState(), StartupState::SafeMode);
    EXPECT_TRUE(manager.wasPreviousCrashDetected());
    EXPECT_TRUE(manager.isSafeModeActive());
    EXPECT_EQ(readFile(configPath(".crash_count")), "3");
    const auto stored = readFile(configPath("safemode_settings.xml"));
    // rfind with position 0 tests whether the text starts with the declaration.
    EXPECT_EQ(stored.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // The comparison covers the order of the attributes and their form: switches are written as 1
    // or 0, and the sample rate with a decimal.
    EXPECT_EQ(attributesOf(stored, "SafeModeSettings"),
              (std::vector<std::string> { "active=1", "disableASIO=1", "useDefaultAudio=1", "bufferSize=2048",
                                          "sampleRate=44100.0", "disableMidiAutoDetect=1", "disableAllMidi=0",
                                          "disableNetworking=1", "disableAnimations=1", "disableTransparency=1",
                                          "simplifiedUI=0", "reducedPolyphony=1" }));
    EXPECT_EQ(readFile(configPath(".startup_in_progress")), "old") << "the flag is left for the next start to rewrite";
}

TEST_F(SafeModeManagerTest, AStartRewritesTheFlagTheLastOneLeftWithoutCountingIt)
{
    writeAudioSettings();
    writeConfig(".startup_in_progress", "old");
    writeConfig(".crash_count", "2");
    SafeModeManager manager;

    // Only checkStartupState counts the flag that was left. Called without it, this replaces the
    // flag and leaves the count at 2.
    manager.markStartupBegin();
    EXPECT_FALSE(manager.wasPreviousCrashDetected());
    EXPECT_EQ(manager.getConsecutiveCrashCount(), 2);
    EXPECT_EQ(readFile(configPath(".crash_count")), "2");
    EXPECT_NE(readFile(configPath(".startup_in_progress")), "old");
    EXPECT_FALSE(manager.isSafeModeActive());
    EXPECT_FALSE(exists(configPath("safemode_settings.xml")));

    manager.markStartupSuccess();
    // A start that succeeds breaks the series, so the next unfinished one counts from the
    // beginning.
    EXPECT_EQ(readFile(configPath(".crash_count")), "0");
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
}

TEST_F(SafeModeManagerTest, WithoutTheAudioSettingsFileAStartIsAFirstRunAndNothingIsCounted)
{
    writeConfig(".startup_in_progress", "old");
    writeConfig(".crash_count", "2");
    // A settings.xml in the configuration folder is not the audio settings file.
    writeConfig("settings.xml", "<Settings/>");
    SafeModeManager manager;

    // The check for a first run comes before the flag is looked at, so the count stays at 2 even
    // though a flag is there.
    EXPECT_EQ(manager.checkStartupState(), StartupState::FirstRun);
    EXPECT_EQ(readFile(configPath(".crash_count")), "2");
    EXPECT_FALSE(manager.wasPreviousCrashDetected());
}

TEST_F(SafeModeManagerTest, WithoutAFlagTheStateFollowsTheSafeModeSwitch)
{
    writeAudioSettings();
    // Each manager here is a temporary that reads the folder afresh, so the second one sees the
    // file written in between.
    EXPECT_EQ(SafeModeManager().checkStartupState(), StartupState::Normal);
    writeConfig("safemode_settings.xml", "<SafeModeSettings active=\"1\"/>");
    EXPECT_EQ(SafeModeManager().checkStartupState(), StartupState::SafeMode);
}

TEST_F(SafeModeManagerTest, CrashCountFilesAreReadAsABoundedLeadingNumber)
{
    // Blanks before the number are skipped and text after it is ignored, so "  7 crashes" gives 7.
    // Text without a number and negative values give 0, and a number too long for an int stops at
    // the bound of 1000000.
    const struct {
        const char* text;
        int count;
    } cases[] = {
        { "2\n", 2 },
        { "  7 crashes", 7 },
        { "no number", 0 },
        { "", 0 },
        { "-4", 0 },
        { "99999999999999999999999", 1000000 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeConfig(".crash_count", c.text);
        EXPECT_EQ(SafeModeManager().getConsecutiveCrashCount(), c.count);
    }
    // A count at the bound still counts on without overflowing.
    writeAudioSettings();
    writeConfig(".startup_in_progress", "old");
    // The count file still holds the last case of the table, so this manager starts at 1000000,
    // and counting the flag must leave it there.
    SafeModeManager manager;
    EXPECT_EQ(manager.checkStartupState(), StartupState::SafeMode);
    EXPECT_EQ(manager.getConsecutiveCrashCount(), 1000000);
}

TEST_F(SafeModeManagerTest, SafeModeFilesAreReadFieldByFieldWithDefaultsForWhatIsMissingOrBad)
{
    using Settings = SafeModeManager::SafeModeSettings;
    const Settings defaults;
    // Builds the expected settings from a copy of the defaults, so a case names only the fields
    // that its file changes.
    auto with = [&](auto change) {
        Settings s = defaults;
        change(s);
        return s;
    };
    // A switch is on for 1, yes, true or T, even after blanks, and off for 0, no or false. Numbers
    // out of range move to the nearest limit, 64 to 4096 for the buffer and 44100 to 48000 for the
    // rate, while text, nan and inf fall back to the default. The last file is refused whole for
    // its size of more than 2 MB, although its XML is valid.
    const struct {
        const char* name;
        std::string xml;
        bool active;
        Settings settings;
    } cases[] = {
        { "other root", "<Other active=\"1\" bufferSize=\"64\"/>", false, defaults },
        { "not xml", "active=1", false, defaults },
        { "yes", "<SafeModeSettings active=\"yes\"/>", true, defaults },
        { "blank then T", "<SafeModeSettings active=\"  T\" simplifiedUI=\"true\" disableASIO=\"0\"/>", true,
          with([](Settings& s) { s.simplifiedUI = true; s.disableASIO = false; }) },
        { "no", "<SafeModeSettings active=\"no\" disableNetworking=\"false\"/>", false,
          with([](Settings& s) { s.disableNetworking = false; }) },
        { "numbers in range", "<SafeModeSettings bufferSize=\"256\" sampleRate=\"48000\"/>", false,
          with([](Settings& s) { s.bufferSize = 256; s.sampleRate = 48000.0; }) },
        { "numbers too large", "<SafeModeSettings bufferSize=\"99999999999999\" sampleRate=\"1e300\"/>", false,
          with([](Settings& s) { s.bufferSize = 4096; s.sampleRate = 48000.0; }) },
        { "numbers too small", "<SafeModeSettings bufferSize=\"-5\" sampleRate=\"-1\"/>", false,
          with([](Settings& s) { s.bufferSize = 64; s.sampleRate = 44100.0; }) },
        { "not numbers", "<SafeModeSettings bufferSize=\"abc\" sampleRate=\"nan\"/>", false, defaults },
        { "infinite", "<SafeModeSettings sampleRate=\"inf\"/>", false, defaults },
        { "too large a file", "<SafeModeSettings active=\"1\"/>" + std::string(2 << 20, ' '), false, defaults },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeConfig("safemode_settings.xml", c.xml);
        SafeModeManager manager;
        EXPECT_EQ(manager.isSafeModeActive(), c.active);
        EXPECT_EQ(manager.getSafeModeSettings(), c.settings);
    }
}

TEST_F(SafeModeManagerTest, SettingsWrittenAreReadBack)
{
    // One switch is turned on and another off against the defaults, so a value that was not stored
    // would show in either direction.
    SafeModeManager::SafeModeSettings changed;
    changed.bufferSize = 512;
    changed.sampleRate = 48000.0;
    changed.disableAllMidi = true;
    changed.reducedPolyphony = false;
    SafeModeManager().setSafeModeSettings(changed);
    EXPECT_EQ(SafeModeManager().getSafeModeSettings(), changed);
}

TEST_F(SafeModeManagerTest, OnlyLeavingSafeModeIsStored)
{
    SafeModeManager().enterSafeMode();
    {
        // The block ends this manager before the next one reads the files.
        SafeModeManager manager;
        ASSERT_TRUE(manager.isSafeModeActive());
        // This changes the running manager alone and leaves the settings file active, so the next
        // manager starts in safe mode again. leaveSafeMode below stores the change.
        manager.exitSafeMode();
        EXPECT_FALSE(manager.isSafeModeActive());
    }
    EXPECT_TRUE(SafeModeManager().isSafeModeActive()) << "exitSafeMode lasts for the process only";

    SafeModeManager().leaveSafeMode();
    EXPECT_FALSE(SafeModeManager().isSafeModeActive());
}

TEST_F(SafeModeManagerTest, ResetDeletesExactlyTheListedFiles)
{
    writeAudioSettings();
    // The write calls create the files and return their paths, so this list prepares the test as
    // well as naming what must go. The last entry is the file written just above.
    const std::string deleted[] = {
        home.tree().write(".config/CorvantheDirty/manual_config.json", "{}"),
        home.tree().write(".config/CorvantheDirty/presets/Upper_BankA.pres", "{}"),
        home.tree().write(".config/CorvantheDirty/presets/Lower_BankB.pres", "{}"),
        home.tree().write(".config/CorvantheDirty/presets/Lower_CustomBanks.json", "{}"),
        writeConfig("midi_mappings.xml", "<Mappings/>"),
        writeConfig("safemode_settings.xml", "<SafeModeSettings active=\"1\"/>"),
        writeConfig("compat_prefs.xml", "<CompatPrefs dontShowAgain=\"1\"/>"),
        audioSettingsPath(),
    };
    // These must survive: a preset with a name of its own next to the deleted banks, a crash
    // record, and files in the configuration folder that the reset does not list.
    const std::string kept[] = {
        home.tree().write(".config/CorvantheDirty/presets/My export.pres", "{}"),
        writeConfig("logs/last_crash.xml", "<CrashReport/>"),
        writeConfig("Corvanthe.settings", "<PROPERTIES/>"),
        writeConfig("notes.txt", "mine"),
    };
    writeConfig(".startup_in_progress", "old");
    writeConfig(".crash_count", "2");

    SafeModeManager manager;
    ASSERT_TRUE(manager.isSafeModeActive());
    // The sizes are compared before the reset, so a file added to the manager's list fails here
    // until it is added to this test too.
    EXPECT_EQ(manager.getResetFiles().size(), static_cast<int>(std::size(deleted)));
    manager.resetAllSettings();

    for (const auto& path : deleted)
        EXPECT_FALSE(exists(path)) << path;
    for (const auto& path : kept)
        EXPECT_TRUE(exists(path)) << path;
    // The safe mode file was read at construction, so deleting it is not enough: the reset must
    // also clear the state held in memory.
    EXPECT_FALSE(manager.isSafeModeActive());
    // The count is set to 0 instead of being deleted, and the flag is removed, so the next start
    // is not taken for a crash.
    EXPECT_EQ(readFile(configPath(".crash_count")), "0");
    EXPECT_FALSE(exists(configPath(".startup_in_progress")));
}

TEST_F(SafeModeManagerTest, DeletingTheConfigurationFolderRemovesLinksWithoutFollowingThem)
{
    const auto outside = home.tree().write("outside/keep.txt", "keep");
    writeConfig("midi_mappings.xml", "<Mappings/>");
    // The link points to a folder outside the configuration folder. A recursive delete that
    // followed it would remove keep.txt.
    std::filesystem::create_directory_symlink(home.home() + "/outside", configPath("link"));

    SafeModeManager().deleteAllConfigFiles();
    // The folder itself stays and only its contents go, the link included.
    EXPECT_TRUE(std::filesystem::is_directory(configPath()));
    EXPECT_TRUE(std::filesystem::is_empty(configPath()));
    EXPECT_EQ(readFile(outside), "keep");
}

} // namespace
