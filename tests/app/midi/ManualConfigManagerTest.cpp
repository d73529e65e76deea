/*
 * Builds ManualConfigManager over a temporary home and checks its three records against the JSON
 * file behind them. The constructor reads the file, setConfig and the resets change memory alone,
 * and saveConfig or the destructor writes; a broken file is replaced as soon as the manager is
 * built. Inner scopes therefore end a manager to get its last write, and a second manager reads
 * back what the first one left. expectRecords compares all three records each time, so a change
 * that spills into a neighbour fails as well.
 */
#include "midi/ManualConfigManager.h"

#include "TempFiles.h"
#include "TestMidiDevices.h"

#include <gtest/gtest.h>

namespace {

// Compared with the file as plain text, so the order of the members, the spacing and the missing
// final newline are all part of what is expected.
const char* const defaultsText =
    "{\"upper\": {\"midiChannel\": 1, \"octaveTranspose\": 0, \"midiDevice\": \"\", \"noteMin\": 36, \"noteMax\": 97}, "
    "\"lower\": {\"midiChannel\": 2, \"octaveTranspose\": 0, \"midiDevice\": \"\", \"noteMin\": 36, \"noteMax\": 97}, "
    "\"pedal\": {\"midiChannel\": 3, \"octaveTranspose\": 0, \"midiDevice\": \"\", \"noteMin\": 24, \"noteMax\": 49}}";

ManualConfiguration config(int channel, int transpose, const char* device, int low, int high)
{
    ManualConfiguration c;
    c.midiChannel = channel;
    c.octaveTranspose = transpose;
    c.midiDevice = device;
    c.noteMin = low;
    c.noteMax = high;
    return c;
}

const ManualConfiguration upperDefault = config(1, 0, "", 36, 97);
const ManualConfiguration lowerDefault = config(2, 0, "", 36, 97);
const ManualConfiguration pedalDefault = config(3, 0, "", 24, 49);

void expectRecords(const ManualConfigManager& m, const ManualConfiguration& upper, const ManualConfiguration& lower,
                   const ManualConfiguration& pedal)
{
    EXPECT_EQ(m.getConfig(ManualType::Upper), upper);
    EXPECT_EQ(m.getConfig(ManualType::Lower), lower);
    EXPECT_EQ(m.getConfig(ManualType::Pedal), pedal);
}

class ManualRouting : public ::testing::Test {
protected:
    std::string configPath() const { return home.home() + "/.config/CorvantheDirty/manual_config.json"; }
    void writeConfig(const std::string& text) const { home.tree().write(".config/CorvantheDirty/manual_config.json", text); }

    // In place before a test builds its manager and removed only after it, because the destructor
    // still writes below this home.
    TempHome home;
};

TEST_F(ManualRouting, WithoutFileTheDefaultsAreUsedAndWrittenAtTheEnd)
{
    {
        ManualConfigManager manager;
        expectRecords(manager, upperDefault, lowerDefault, pedalDefault);
        EXPECT_FALSE(juce::File(configPath()).exists()) << "nothing is written before the end";
    }
    EXPECT_EQ(readFile(configPath()), defaultsText);
}

TEST_F(ManualRouting, FileMembersTakeTheirPlaceAndMissingOnesTheirDefaults)
{
    struct Case {
        const char* name;
        const char* text;
        ManualConfiguration upper, lower, pedal;
    };
    // Members are merged one by one, so a record that names only noteMin keeps its other defaults.
    // Huge numbers land just outside the useful range: channel 17 of 16, note -1, and -11 octaves,
    // which is -132 semitones and puts even note 127 below 0.
    const Case cases[] = {
        { "only lower channel", R"({"lower": {"midiChannel": 5}})", upperDefault, config(5, 0, "", 36, 97), pedalDefault },
        { "pedal not an object", R"({"pedal": 7})", upperDefault, lowerDefault, pedalDefault },
        { "unknown members ignored", R"({"upper": {"noteMin": 48, "colour": "red"}, "extra": 1})",
          config(1, 0, "", 48, 97), lowerDefault, pedalDefault },
        { "fractions cut toward zero, text read as integers",
          R"({"upper": {"octaveTranspose": -1.7, "noteMax": "60"}})", config(1, -1, "", 36, 60), lowerDefault,
          pedalDefault },
        // Stored as given: they simply never match (the input manager's tests).
        { "odd values kept", R"({"upper": {"midiChannel": 0, "noteMin": 90, "noteMax": 40}})", config(0, 0, "", 90, 40),
          lowerDefault, pedalDefault },
        // Beyond what JUCE's int conversion can hold: clamped, never undefined.
        { "huge numbers clamped", R"({"upper": {"midiChannel": 1e300, "octaveTranspose": -1e30, "noteMin": -1e10}})",
          config(17, -11, "", -1, 97), lowerDefault, pedalDefault },
        { "device filter kept", R"({"lower": {"midiDevice": "Keystation", "octaveTranspose": -1}})",
          upperDefault, config(2, -1, "Keystation", 36, 97), pedalDefault },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text has to be there before the manager is built. Whatever the previous manager
        // wrote at its end is overwritten here.
        writeConfig(c.text);
        ManualConfigManager manager;
        expectRecords(manager, c.upper, c.lower, c.pedal);
    }
}

TEST_F(ManualRouting, ABrokenFileIsKeptAsBadAndReplacedByTheDefaults)
{
    // One text that is not JSON, one that is valid JSON but no object, and one cut off in the
    // middle.
    for (const char* text : { "nonsense", "[1, 2, 3]", "{\"upper\": " }) {
        SCOPED_TRACE(text);
        // Removes the .bad copy of the previous round, which could otherwise pass for this one's.
        juce::File(configPath()).getParentDirectory().deleteRecursively();
        writeConfig(text);
        {
            ManualConfigManager manager;
            expectRecords(manager, upperDefault, lowerDefault, pedalDefault);
            EXPECT_EQ(manager.getKeptCopy().getFullPathName(), juce::String(configPath() + ".bad"));
            EXPECT_EQ(readFile(configPath() + ".bad"), text);
            EXPECT_EQ(readFile(configPath()), defaultsText);
        }
        EXPECT_EQ(readFile(configPath() + ".bad"), text) << "the end keeps the bad copy";
    }
}

TEST_F(ManualRouting, ChangesSurviveAWriteAndAFreshRead)
{
    {
        ManualConfigManager manager;
        manager.setConfig(ManualType::Lower, config(4, -1, "Keystation 61", 24, 60));
        manager.setConfig(ManualType::Pedal, config(16, 2, "", 0, 127));
        EXPECT_TRUE(manager.saveConfig());
        // An empty File means that no bad copy was made.
        EXPECT_TRUE(manager.getKeptCopy() == juce::File());
    }
    ManualConfigManager again;
    expectRecords(again, upperDefault, config(4, -1, "Keystation 61", 24, 60), config(16, 2, "", 0, 127));
}

TEST_F(ManualRouting, RecordChoiceAndResets)
{
    ManualConfigManager manager;
    manager.setConfig(static_cast<ManualType>(5), config(9, 1, "x", 1, 2));
    EXPECT_EQ(manager.getConfig(ManualType::Upper), config(9, 1, "x", 1, 2)) << "any other value is the upper record";
    EXPECT_EQ(manager.getConfig(static_cast<ManualType>(-3)), config(9, 1, "x", 1, 2));

    manager.setConfig(ManualType::Lower, config(7, 2, "y", 3, 4));
    manager.setConfig(ManualType::Pedal, config(8, -2, "z", 5, 6));
    // An index outside 0 to 2 is ignored here, unlike an unknown ManualType above, which falls
    // back to the upper record.
    for (int outside : { 3, -1 }) {
        manager.resetToDefaults(outside);
        expectRecords(manager, config(9, 1, "x", 1, 2), config(7, 2, "y", 3, 4), config(8, -2, "z", 5, 6));
    }
    manager.resetToDefaults(0);
    manager.resetToDefaults(1);
    manager.resetToDefaults(2);
    expectRecords(manager, upperDefault, lowerDefault, pedalDefault);
    EXPECT_FALSE(juce::File(configPath()).exists()) << "resets do not save";
}

TEST(ManualRoutingNames, NoteNamesAndDeviceList)
{
    // The octave is the note divided by 12, less 1: 60 gives 5 - 1 = 4, 11 gives 0 - 1 = -1, and
    // 127 gives 10 - 1 = 9 with 7 left over, a G.
    const std::pair<int, const char*> names[] = { { 60, "C4" }, { 36, "C2" }, { 0, "C-1" }, { 127, "G9" },
                                                  { 61, "C#4" }, { 11, "B-1" } };
    for (const auto& [note, name] : names)
        EXPECT_EQ(ManualConfigManager::getNoteNameWithOctave(note), juce::String(name)) << note;

    // This test has no fixture, so it needs its own temporary home to keep both managers away from
    // the real one.
    TempHome home;
    TestMidiDevices devices;
    ManualConfigManager manager(devices);
    EXPECT_EQ(manager.getAvailableMidiDevices(), juce::StringArray { "All Devices" });
    // The manager already exists when these are plugged in, so the list has to be read afresh at
    // each call.
    devices.plug("Keystation 61", "20:0");
    devices.plug("Pedals", "24:0");
    EXPECT_EQ(manager.getAvailableMidiDevices(), (juce::StringArray { "All Devices", "Keystation 61", "Pedals" }));
    // This machine has no sequencer, so the system list holds the first entry only.
    ManualConfigManager onSystem;
    EXPECT_EQ(onSystem.getAvailableMidiDevices()[0], juce::String("All Devices"));
}

} // namespace
