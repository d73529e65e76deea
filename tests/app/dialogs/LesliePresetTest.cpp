/*
 * Checks how a LesliePreset travels to JSON text and back, in memory and through files. Records
 * written by the code must read back bit for bit, while foreign text is either accepted with its
 * values forced into range or refused with the record unchanged. The text tests call fromJson on a
 * new record, so a value the text leaves alone is recognised by its default. The file tests use
 * both ways of loading: loadFromFile reports failure as false, the constructor taking a file by
 * throwing.
 */
#include "dialogs/LesliePreset.h"
#include "TempFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace LeslieParameters;

// The long decimals are floats widened to double: 2.7456f is written as 2.745599985122681 and
// narrows back to the same float. The adjacent literals join without a line break, which the
// comparison with the saved file depends on.
const char* const defaultRecordJson =
    R"({"version": "1.0", "name": "Default", "description": "Classic Leslie 122 default values", )"
    R"("hornFilterA": {"type": 0, "frequency": 4500.0, "q": 2.745599985122681, "gain": -30.0}, )"
    R"("hornFilterB": {"type": 7, "frequency": 300.0, "q": 1.0, "gain": -30.0}, )"
    R"("drumFilter": {"type": 8, "frequency": 811.969482421875, "q": 1.601600050926208, "gain": -38.92910003662109}, )"
    R"("hornComb": {"feedbackA": -0.550000011920929, "delayA": 38, "feedbackB": -0.3508000075817108, "delayB": 120}, )"
    R"("speed": {"hornRpmSlow": 40.31999969482422, "hornRpmFast": 423.3599853515625, "drumRpmSlow": 36.0, )"
    R"("drumRpmFast": 357.2999877929688, "hornAcceleration": 0.1609999984502792, "hornDeceleration": 0.3210000097751617, )"
    R"("drumAcceleration": 4.126999855041504, "drumDeceleration": 1.371000051498413}, )"
    R"("spatial": {"hornRadius": 17.0, "drumRadius": 22.0, "hornLevel": 0.699999988079071, "hornLeak": 0.1500000059604645, )"
    R"("drumMicWidth": 0.5, "hornMicWidth": 0.5}})";

void expectSameRecord(const LesliePreset& a, const LesliePreset& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.version, b.version);
    for (int i = 0; i < numParameters; ++i)
        EXPECT_EQ(a.getValue(i), b.getValue(i)) << parameters[static_cast<size_t>(i)].key;
}

TEST(LesliePresetFile, DefaultRecordWritesTheOneLineTextAndReadsBackBitEqual)
{
    TempDir dir;
    const juce::File file(dir.file("default.les"));
    const LesliePreset original;
    EXPECT_EQ(original.toJson(), juce::String(defaultRecordJson));
    ASSERT_TRUE(original.saveToFile(file).wasOk());
    EXPECT_EQ(readFile(dir.file("default.les")), defaultRecordJson) << "one line, no line end, no byte-order mark";
    expectSameRecord(LesliePreset(file), original);

    for (const auto& builtIn : { LesliePreset::createClassicLeslie122(), LesliePreset::createFastRotation(),
                                 LesliePreset::createSlowGentle() }) {
        SCOPED_TRACE(builtIn.name);
        EXPECT_TRUE(builtIn.validate());
        // Starts at the defaults, so each value in which the built-in differs has to come from the
        // text.
        LesliePreset copy;
        ASSERT_TRUE(copy.fromJson(builtIn.toJson()));
        expectSameRecord(copy, builtIn);
    }
}

// What a text does to a record that starts at the defaults: each case names
// the values it changes; every other value must keep its default.
struct TextCase {
    const char* name;
    const char* json;
    // Parameter index and the value expected after clamping, already rounded to float where the
    // limit is a fraction such as 0.05.
    std::vector<std::pair<int, double>> changed;
    // Empty, not the "Default" of a new record: a text without a name clears it even though the
    // parameters stay.
    const char* recordName = "";
};

TEST(LesliePresetText, AcceptedTextsLoadClamped)
{
    // A missing group and a missing key differ. Without a speed group the eight speeds keep their
    // defaults; with one, each key it lacks reads as 0 and is clamped, so hornRpmFast becomes 100.
    // Cases about other rules therefore spell out all keys of the groups they use. 4294967297 is
    // 2^32 + 1 and would wrap to a valid delay of 1, so the expected 200 shows a clamp before
    // narrowing. Likewise 3.5e38 exceeds the largest float, yet the gain ends at 20, not at the
    // default -30 that a non-finite number leaves.
    const TextCase cases[] = {
        { "empty object keeps every value", "{}", {} },
        { "a lone speed clamps and the missing keys read as 0",
          R"({"speed": {"hornRpmSlow": 1000}})",
          { { hornRpmSlow, 200 }, { hornRpmFast, 100 }, { drumRpmSlow, 5 }, { drumRpmFast, 60 },
            { hornAcceleration, float(0.05) }, { hornDeceleration, float(0.05) }, { drumAcceleration, 0.5 },
            { drumDeceleration, 0.5 } } },
        { "types and delays clamp as integers",
          R"({"hornFilterA": {"type": 12, "frequency": 4500, "q": 2.7456, "gain": -30},
              "hornFilterB": {"type": -3, "frequency": 300, "q": 1, "gain": -30},
              "hornComb": {"feedbackA": -0.55, "delayA": 0, "feedbackB": -0.3508, "delayB": 500}})",
          { { hornFilterAType, 8 }, { hornFilterBType, 0 }, { hornCombADelay, 1 }, { hornCombBDelay, 200 } } },
        { "integers beyond 32 bits clamp, never wrap",
          R"({"hornComb": {"feedbackA": -0.55, "delayA": 4294967297, "feedbackB": -0.3508, "delayB": -4294967297},
              "drumFilter": {"type": 1e10, "frequency": 811.9695, "q": 1.6016, "gain": -38.9291}})",
          { { hornCombADelay, 200 }, { hornCombBDelay, 1 }, { drumFilterType, 8 } } },
        { "integers too long for a 64-bit reader clamp too",
          R"({"hornComb": {"feedbackA": -0.55, "delayA": 123456789012345678901, "feedbackB": -0.3508,
                           "delayB": -18446744073709551617}})",
          { { hornCombADelay, 200 }, { hornCombBDelay, 1 } } },
        { "numbers that are not finite count as absent",
          R"({"hornFilterA": {"type": 0, "frequency": "nan", "q": "inf", "gain": "-inf"},
              "speed": {"hornRpmSlow": 40.32, "hornRpmFast": 1e999, "drumRpmSlow": -1e999, "drumRpmFast": 357.3,
                        "hornAcceleration": 0.161, "hornDeceleration": 0.321, "drumAcceleration": 4.127,
                        "drumDeceleration": 1.371}})",
          {} },
        { "other types convert as JSON values do",
          R"({"spatial": {"hornRadius": "12.5", "drumRadius": true, "hornLevel": [1, 2], "hornLeak": {"x": 1},
                          "drumMicWidth": null, "hornMicWidth": -7}})",
          { { hornRadius, 12.5 }, { drumRadius, 5 }, { hornLevel, 0 }, { hornLeak, 0 }, { drumMicWidth, 0 },
            { hornMicWidth, 0 } } },
        { "a group that is not an object is skipped, unknown members ignored",
          R"({"speed": 5, "drumFilter": [1, 2, 3], "extra": {"a": 1}, "name": 5})", {}, "5" },
        { "the largest floats clamp without overflowing",
          R"({"hornFilterA": {"type": 0, "frequency": 1e300, "q": -1e300, "gain": 3.5e38}})",
          { { hornFilterAFrequency, 20000 }, { hornFilterAQ, float(0.1) }, { hornFilterAGain, 20 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LesliePreset preset;
        ASSERT_TRUE(preset.fromJson(c.json));
        EXPECT_TRUE(preset.validate());
        EXPECT_EQ(preset.name, juce::String(c.recordName));
        EXPECT_EQ(preset.version, juce::String()) << "a text without version reads back with none";
        const LesliePreset defaults;
        for (int i = 0; i < numParameters; ++i) {
            double expected = defaults.getValue(i);
            // A parameter the case does not list keeps its default as the expected value, so side
            // effects on other rows fail too.
            for (const auto& [index, value] : c.changed)
                if (index == i)
                    expected = value;
            EXPECT_EQ(preset.getValue(i), expected) << parameters[static_cast<size_t>(i)].key;
        }
    }
}

TEST(LesliePresetText, RefusedTextsLeaveTheRecordAsItWas)
{
    // Valid JSON that is not an object is refused like broken text. The last entry opens 500000
    // nested arrays, which would exhaust the stack of a parser that recursed without a depth
    // limit.
    const juce::String cases[] = {
        "", "not json", "[1, 2]", "5", "{\"speed\": {\"hornRpmSlow\": 40", "{\"a\":" + juce::String::repeatedString("[", 500000),
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text.substring(0, 60).toStdString());
        LesliePreset preset;
        // Both marks differ from a new record's "Default" and 0.15, so a load that reset the
        // record before failing would show.
        preset.name = "kept";
        preset.setValue(hornLeak, 0.3);
        EXPECT_FALSE(preset.fromJson(text));
        EXPECT_EQ(preset.name, juce::String("kept"));
        EXPECT_EQ(preset.getValue(hornLeak), double(0.3f));
    }
}

TEST(LesliePresetText, ValidateIsFalseOutsideTheRangesAndForNonFiniteValues)
{
    // setValue stores these as given; a delay of 0 is one below the least allowed.
    const std::pair<int, double> cases[] = {
        { hornLeak, 1.5 }, { hornFilterAFrequency, std::nan("") }, { drumRpmFast, INFINITY }, { hornCombADelay, 0 },
    };
    for (const auto& [index, value] : cases) {
        SCOPED_TRACE(parameters[static_cast<size_t>(index)].key);
        LesliePreset preset;
        preset.setValue(index, value);
        EXPECT_FALSE(preset.validate());
        // NaN compares false with both limits, so clamping has to treat it apart from numbers
        // merely out of range.
        preset.clampToValidRanges();
        EXPECT_TRUE(preset.validate());
    }
}

// Hostile files on disk: each loads clamped or is refused with the path and
// the reason, and none holds the reader up.
TEST(LesliePresetFile, HostileFilesLoadClampedOrAreRefused)
{
    TempDir dir;
    dir.write("clamped.les", R"({"name": "odd", "speed": {"hornRpmSlow": "nan", "hornRpmFast": 1e10, "drumRpmSlow": -4,
        "drumRpmFast": 4294967297, "hornAcceleration": 0, "hornDeceleration": 9, "drumAcceleration": 0, "drumDeceleration": 99}})");
    dir.write("not-json.les", "rotary speaker");
    // A zero byte would end the text there, a second preset after it unread.
    dir.write("zero-then-more.les", std::string("{\"name\": \"first\"}\0{\"name\": \"second\"}", 36));
    dir.write("array.les", "[{\"speed\": {}}]");
    dir.write("empty.les", "");
    dir.write("folder.les/inside", "x");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // reader that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(dir.file("fifo.les").c_str(), 0600), 0);
    // 100 MB without writing them: a sparse file.
    const int fd = ::open(dir.file("huge.les").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The file reads as zero bytes throughout, yet the expected reason is its size, so the size
    // has to be judged before the content.
    ASSERT_EQ(::ftruncate(fd, 100 << 20), 0);
    ::close(fd);

    struct Case {
        const char* file;
        const char* reason;  // empty when the file loads
    };
    // missing.les is not created above; its absence is the case.
    const Case cases[] = {
        { "clamped.les", "" },           { "not-json.les", "not a preset" }, { "array.les", "not a preset" },
        { "empty.les", "empty" },        { "missing.les", "missing" },       { "folder.les", "unreadable" },
        { "fifo.les", "unreadable" },    { "huge.les", "too large" },
        { "zero-then-more.les", "it holds a zero byte" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const juce::File file(dir.file(c.file));
        LesliePreset viaLoad;
        const bool loads = *c.reason == 0;
        EXPECT_EQ(viaLoad.loadFromFile(file), loads);
        if (loads) {
            const LesliePreset preset(file);
            EXPECT_TRUE(preset.validate());
            EXPECT_EQ(preset.name, juce::String("odd"));
            EXPECT_EQ(preset.getValue(hornRpmSlow), double(40.32f)) << "not finite: kept";
            // The file gives 1e10, 4294967297 and 99 for these three; each lands on its upper
            // limit.
            EXPECT_EQ(preset.getValue(hornRpmFast), 900.0);
            EXPECT_EQ(preset.getValue(drumRpmFast), 600.0);
            EXPECT_EQ(preset.getValue(drumDeceleration), 10.0);
            continue;
        }
        // A constructor has no result to return, so the same failure arrives as an exception whose
        // text carries the full path and the reason.
        try {
            const LesliePreset preset(file);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(juce::String::fromUTF8(e.what()),
                      "Failed to load preset from file: " + file.getFullPathName() + " (" + c.reason + ")");
        }
    }
}

} // namespace
