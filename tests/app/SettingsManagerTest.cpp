/*
 * Checks what the settings file gives when it is read and what is left on disk when it is written.
 * The parameterised test plants one XML text per case and compares the loaded record field by
 * field; the save tests judge by the record read back, the file itself, the captured standard
 * output and the message boxes recorded. A TempHome comes first in each case, before the
 * SettingsManager is used, because the file is planted and looked for inside it. Each call is made
 * on a new SettingsManager, so one call passes its result to the next through the file and not
 * through the object.
 */
#include "Capture.h"
#include "RecordedBoxes.h"
#include "SettingsManager.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <sys/resource.h>

namespace {

// Relative to the temporary home's tree. A copy kept aside is looked for at this same path with
// ".bad" added.
const char* const settingsPath = ".config/CorvantheV2Dirty/settings.xml";

// One file and the record that loading it must give. Values the file omits or gets wrong are
// written out too, so each case also fixes the defaults: 48000, 512, no inputs, 0 to 127 and
// detection on.
struct LoadCase {
    const char* name;
    const char* xml;  // null: no file
    int sampleRate, bufferSize;
    std::vector<int> inputIds;
    int expressionMin, expressionMax;
    bool autoDetect;
};

// Holds no state of its own: it only ties the test below to its parameter type.
class SettingsLoad : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoad, ReadsWhatTheFileSays)
{
    const auto& c = GetParam();
    TempHome home;
    // A null text plants nothing, which differs from an empty file: the load then finds no file at
    // all.
    if (c.xml)
        home.tree().write(settingsPath, c.xml);
    const auto s = SettingsManager().loadSettings();
    EXPECT_EQ(s.sampleRate, c.sampleRate);
    EXPECT_EQ(s.bufferSize, c.bufferSize);
    // Copied into a plain vector, so the comparison does not depend on the container the record
    // uses.
    EXPECT_EQ(std::vector<int>(s.midiInputIds.begin(), s.midiInputIds.end()), c.inputIds);
    // Names run parallel to ids. An input without a name still takes a place, as id 4 in
    // BufferTooLarge, and a skipped one takes a place in neither list.
    EXPECT_EQ(s.midiInputNames.size(), s.midiInputIds.size());
    EXPECT_EQ(s.expressionMin, c.expressionMin);
    EXPECT_EQ(s.expressionMax, c.expressionMax);
    EXPECT_EQ(s.autoDetectMidi, c.autoDetect);
}

// An unusable rate or buffer normally takes both back to their defaults: "abc" with 256 loads as
// 48000 and 512. A rate too long for 64 bits costs only the rate, so the 128 beside it stays. A
// fraction is cut, 256.7 to 256, and the expression range is held to 0 and 127. The last argument
// names each test after its case, so the names must be unique and made of characters GoogleTest
// allows.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLoad,
    testing::Values(
        LoadCase { "NoFile", nullptr, 48000, 512, {}, 0, 127, true },
        LoadCase { "Valid", R"(<CorvantheSettings AutoDetectMidi="0" ExpressionMin="5" ExpressionMax="100">
            <Audio sampleRate="44100" bufferSize="128"/><MIDI><Input id="3" name="Keys"/></MIDI></CorvantheSettings>)",
                   44100, 128, { 3 }, 5, 100, false },
        // An impossible format costs only the format: the inputs and the range survive.
        LoadCase { "BufferTooLarge", R"(<CorvantheSettings ExpressionMin="10">
            <Audio sampleRate="48000" bufferSize="4096"/><MIDI><Input id="1" name="A"/><Input id="4"/></MIDI>
            </CorvantheSettings>)",
                   48000, 512, { 1, 4 }, 10, 127, true },
        LoadCase { "RateNotANumber", R"(<CorvantheSettings><Audio sampleRate="abc" bufferSize="256"/></CorvantheSettings>)",
                   48000, 512, {}, 0, 127, true },
        LoadCase { "RateBeyond32Bits", R"(<CorvantheSettings><Audio sampleRate="4294967297" bufferSize="256"/></CorvantheSettings>)",
                   48000, 512, {}, 0, 127, true },
        LoadCase { "FractionalBuffer", R"(<CorvantheSettings><Audio sampleRate="48000" bufferSize="256.7"/></CorvantheSettings>)",
                   48000, 256, {}, 0, 127, true },
        LoadCase { "NegativeInputSkipped", R"(<CorvantheSettings><MIDI><Input id="2" name="x"/><Input id="-1"/>
            <Other id="5"/></MIDI></CorvantheSettings>)",
                   48000, 512, { 2 }, 0, 127, true },
        LoadCase { "RangeClamped", R"(<CorvantheSettings ExpressionMin="-20" ExpressionMax="99999999999"/>)",
                   48000, 512, {}, 0, 127, true },
        // Each of these wraps, in 64 bits, to a value its field takes: 44100, 3 and 100.
        LoadCase { "BeyondSixtyFourBitsNeverWraps", R"(<CorvantheSettings ExpressionMin="5" ExpressionMax="18446744073709551716">
            <Audio sampleRate="18446744073709595716" bufferSize="128"/>
            <MIDI><Input id="18446744073709551619" name="wrapped"/><Input id="2" name="kept"/></MIDI></CorvantheSettings>)",
                   48000, 128, { 2 }, 5, 127, true },
        LoadCase { "ForeignRoot", R"(<Other><Audio sampleRate="44100" bufferSize="128"/></Other>)", 48000, 512, {}, 0, 127,
                   true },
        LoadCase { "NotXml", "sampleRate=44100", 48000, 512, {}, 0, 127, true }),
    [](const auto& info) { return info.param.name; });

TEST(SettingsSave, RefusesAnInvalidFormatWithItsLine)
{
    struct Case {
        int sampleRate, bufferSize;
        bool saved;
    };
    // Both sides of the two buffer limits: 63 is refused and 64 taken, 2048 taken and 2049
    // refused. The 32000 case has a buffer within those limits, so its rate alone must cause the
    // refusal.
    const Case cases[] = { { 48000, 2048, true }, { 48000, 2049, false }, { 32000, 256, false }, { 44100, 63, false },
                           { 44100, 64, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleRate << "/" << c.bufferSize);
        TempHome home;
        SettingsManager::Settings s;
        s.sampleRate = c.sampleRate;
        s.bufferSize = c.bufferSize;
        // Descriptor 1 is standard output. The capture is made anew for each case and opens before
        // the save, so an error line from an earlier case cannot satisfy this one.
        FdCapture out(1);
        EXPECT_EQ(SettingsManager().saveSettings(s).wasOk(), c.saved);
        const auto log = out.take();
        // The error line must appear exactly when the save is refused, and a refused save must
        // leave no file behind.
        EXPECT_EQ(log.find("[Corvanthe] ERROR: Invalid settings, cannot save\n") != std::string::npos, !c.saved);
        EXPECT_EQ(juce::File(home.tree().file(settingsPath)).existsAsFile(), c.saved);
    }
}

TEST(SettingsSave, CreatesTheFolderAndReadsBackTheSameRecord)
{
    TempHome home;
    // The format, the range and the detection flag differ from the defaults, so if one of them
    // were not written or not read back, the comparison at the end would fail.
    SettingsManager::Settings s;
    s.sampleRate = 44100;
    s.bufferSize = 128;
    s.outputDevice = "default";
    s.deviceId = 2;
    s.exclusiveMode = true;
    s.midiInputIds = { 0, 5 };
    s.midiInputNames = { "Upper keys" };  // the second input has no name
    // The empty first entry keeps the second identifier in line with the second input, id 5.
    s.midiInputIdentifiers = { "", "hw:2,0" };
    s.enableConsoleLogs = true;
    s.autoDetectMidi = false;
    s.expressionMin = 5;
    s.expressionMax = 120;

    FdCapture out(1);
    ASSERT_TRUE(SettingsManager().saveSettings(s));
    const auto log = out.take();
    const auto path = SettingsManager::getSettingsFile().getFullPathName().toStdString();
    const auto creating = log.find("[Corvanthe] Parent directory does not exist, creating...\n");
    const auto created = log.find("[Corvanthe] Parent directory created successfully\n");
    // Both lines must be found before their places are compared: a missing one gives npos, the
    // largest value, and the order check would pass without the second line.
    ASSERT_NE(creating, std::string::npos);
    ASSERT_NE(created, std::string::npos);
    EXPECT_LT(creating, created);
    EXPECT_NE(log.find("[Corvanthe] Settings saved successfully to: " + path + "\n"), std::string::npos);

    // The file holds one entry per input, so the record comes back with its names filled up to the
    // number of ids: one name for two inputs returns as two, the second empty.
    auto expected = s;
    expected.midiInputNames = { "Upper keys", "" };
    EXPECT_EQ(SettingsManager().loadSettings(), expected);
}

TEST(SettingsSave, FailsWhenTheFolderCannotBeMade)
{
    TempHome home;
    // A plain file standing at the folder's path stops the folder from being made even for root,
    // which permission bits would not.
    home.tree().write(".config/CorvantheV2Dirty", "a file where the folder belongs");
    FdCapture out(1);
    EXPECT_FALSE(SettingsManager().saveSettings({}));
    EXPECT_NE(out.take().find("[Corvanthe] ERROR: Failed to create parent directory: "), std::string::npos);
    // The failed save must not clear its way by removing or rewriting what stands there.
    EXPECT_EQ(readFile(home.tree().file(".config/CorvantheV2Dirty")), "a file where the folder belongs");
}

TEST(SettingsSave, KeepsAnUnreadableFileBeforeReplacingIt)
{
    TempHome home;
    RecordedBoxes boxes;
    // Cut off inside a tag, so no XML parser can take it; the same bytes must turn up in the copy.
    home.tree().write(settingsPath, "<CorvantheSettings><Audio");
    ASSERT_TRUE(SettingsManager().saveSettings({}));
    EXPECT_EQ(readFile(home.tree().file(std::string(settingsPath) + ".bad")), "<CorvantheSettings><Audio");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].box.message.contains("settings.xml.bad"));

    // The first save left a readable file, so the second has nothing to keep aside: a second copy
    // or a second box would mean that a good file was taken for a damaged one.
    ASSERT_TRUE(SettingsManager().saveSettings({}));
    EXPECT_FALSE(juce::File(home.tree().file(std::string(settingsPath) + ".bad.1")).exists());
    EXPECT_EQ(boxes.shown.size(), 1u) << "told once";
}

// Writes past a few bytes fail (as on a full disk), for whoever runs the test,
// root included; moving a file aside still works.
class TinyFileLimit {
public:
    // The limit and the signal setting belong to the whole process, so an instance should live
    // only around the write that is to fail.
    TinyFileLimit()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // A write past the limit raises SIGXFSZ, which by default ends the process. Once it is
        // ignored, the write returns an error that the code under test can report.
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tiny = saved;
        // Only the soft limit goes down. The hard one keeps its value, so the destructor may raise
        // the soft limit again without special rights.
        tiny.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    ~TinyFileLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // Restored after the limit: in the other order, a write between the two steps could still
        // meet the small limit and end the process.
        std::signal(SIGXFSZ, previousHandler);
        // Log lines written meanwhile fail too when standard output is a
        // file, and the stream would drop every later line of the process.
        std::cout.clear();
    }

private:
    struct rlimit saved {};
    void (*previousHandler)(int) = SIG_DFL;
};

TEST(SettingsSave, AnUnreadableFileKeptAsideIsToldOnlyWithWhatTheWriteDid)
{
    TempHome home;
    RecordedBoxes boxes;
    home.tree().write(settingsPath, "<CorvantheSettings><Audio");
    {
        // The block ends the limit before the checks, so that the files are read and any failure
        // is reported under normal conditions.
        const TinyFileLimit limit;
        EXPECT_FALSE(SettingsManager().saveSettings({}));
    }
    EXPECT_EQ(readFile(home.tree().file(std::string(settingsPath) + ".bad")), "<CorvantheSettings><Audio");
    ASSERT_EQ(boxes.shown.size(), 1u);
    // One box has to tell both halves: where the old file went and that the new settings were not
    // stored. Two boxes, or a claim of success, would mislead the user.
    const auto& message = boxes.shown[0].box.message;
    EXPECT_TRUE(message.contains("settings.xml.bad")) << message;
    EXPECT_FALSE(message.contains("were saved")) << message;
    EXPECT_TRUE(message.contains("The new settings could not be saved: ")) << message;
    // The old file has been moved aside and the new one failed, so nothing may stand here; a
    // partly written file would be read at the next start.
    EXPECT_FALSE(juce::File(home.tree().file(settingsPath)).exists());
}

TEST(SettingsSave, ExpressionRangeChangesOnlyItsOwnAttributes)
{
    TempHome home;
    // An audio format the settings refuse, but the user's inputs and device must stay.
    home.tree().write(settingsPath, R"(<CorvantheSettings AutoDetectMidi="0" ExpressionMin="1" ExpressionMax="2">
        <Audio sampleRate="48000" bufferSize="4096" outputDevice="hw:1"/><MIDI><Input id="7" name="Pedals"/></MIDI>
        </CorvantheSettings>)");
    ASSERT_TRUE(SettingsManager().saveExpressionRange(20, 110));
    // The XML is read directly because loadSettings would hide the point: it replaces a buffer of
    // 4096 by 512, whereas the file must still say 4096.
    auto xml = juce::XmlDocument::parse(juce::File(home.tree().file(settingsPath)));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("ExpressionMin"), 20);
    EXPECT_EQ(xml->getIntAttribute("ExpressionMax"), 110);
    EXPECT_EQ(xml->getIntAttribute("AutoDetectMidi"), 0);
    EXPECT_EQ(xml->getChildByName("Audio")->getIntAttribute("bufferSize"), 4096);
    EXPECT_EQ(xml->getChildByName("Audio")->getStringAttribute("outputDevice"), "hw:1");
    EXPECT_EQ(xml->getChildByName("MIDI")->getChildByName("Input")->getStringAttribute("name"), "Pedals");

    // A second home with no settings file: the range must be stored and read back even where there
    // is nothing to change.
    TempHome fresh;
    ASSERT_TRUE(SettingsManager().saveExpressionRange(3, 99));
    const auto s = SettingsManager().loadSettings();
    EXPECT_EQ(s.expressionMin, 3);
    EXPECT_EQ(s.expressionMax, 99);
}

// Without settings to change, the range is stored alone: a format written
// beside it would be one the organ does not run, and the next start would
// take it.
TEST(SettingsSave, ExpressionRangeWithoutUsableSettingsStoresTheRangeAlone)
{
    struct Case {
        const char* name;
        const char* xml;  // null: no file
    };
    // The foreign file is well-formed and carries a sampleRate on its root, which must not find
    // its way into the new file.
    const Case cases[] = { { "no file", nullptr }, { "unreadable file", "<CorvantheSettings><Audio" },
                           { "foreign file", "<Other sampleRate=\"44100\"/>" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        RecordedBoxes boxes;
        if (c.xml)
            home.tree().write(settingsPath, c.xml);
        ASSERT_TRUE(SettingsManager().saveExpressionRange(12, 90));
        const auto xml = juce::parseXML(juce::File(home.tree().file(settingsPath)));
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("CorvantheSettings"));
        // The counts catch anything written beyond the range: two attributes on the root and no
        // child element, hence no Audio.
        EXPECT_EQ(xml->getNumAttributes(), 2) << xml->toString();
        EXPECT_EQ(xml->getIntAttribute("ExpressionMin"), 12);
        EXPECT_EQ(xml->getIntAttribute("ExpressionMax"), 90);
        EXPECT_EQ(xml->getNumChildElements(), 0) << xml->toString();
        EXPECT_FALSE(SettingsManager().storesAudioFormat());
        // Only a file that was there can be kept aside and reported; the "no file" case has
        // neither a copy nor a box to check.
        if (c.xml) {
            EXPECT_EQ(readFile(home.tree().file(std::string(settingsPath) + ".bad")), c.xml) << "kept aside";
            EXPECT_EQ(boxes.shown.size(), 1u) << "and told";
        }
    }
}

TEST(SettingsLoad, AFormatIsStoredOnlyWhereTheFileNamesOne)
{
    struct Case {
        const char* name;
        const char* xml;  // null: no file
        bool stores;
    };
    // Either half of the format is enough to count as stored, while an Audio element with neither
    // is not.
    const Case cases[] = {
        { "no file", nullptr, false },
        { "range only", "<CorvantheSettings ExpressionMin=\"2\"/>", false },
        { "audio without a format", "<CorvantheSettings><Audio outputDevice=\"hw:1\"/></CorvantheSettings>", false },
        { "rate alone", "<CorvantheSettings><Audio sampleRate=\"44100\"/></CorvantheSettings>", true },
        { "buffer alone", "<CorvantheSettings><Audio bufferSize=\"128\"/></CorvantheSettings>", true },
        // Read as the record's defaults, as such a file always was.
        { "unreadable", "<CorvantheSettings><Audio", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        if (c.xml)
            home.tree().write(settingsPath, c.xml);
        EXPECT_EQ(SettingsManager().storesAudioFormat(), c.stores);
    }
}

} // namespace
