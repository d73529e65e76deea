/*
 * Checks how configuration text becomes fields of the rotary speaker record, and that the
 * documentation table agrees with it. Most tests hand a key and value straight to whirlConfig,
 * which answers 1 when it takes the key and 0 when it refuses or does not know it. The last test
 * goes through evaluateConfigKeyValue instead, to see the parser's own message and the list of
 * remembered settings. No test here calls initWhirl, so only stored values and the gains worked
 * out while parsing are examined.
 */
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/state.h"
#include "engine/whirl.h"

#include "Capture.h"
#include "DocTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

namespace {

configfile_context keyValue(const char* name, const char* value)
{
    return { "test.cfg", 3, name, value };
}

// Owns one record for the length of a scope. The destructor frees it on every way out, including
// the early return of a failed ASSERT.
struct Fresh {
    Fresh() : w(allocWhirl()) {}
    ~Fresh() { freeWhirl(w); }
    whirl_module* w;
};

} // namespace

TEST(WhirlConfig, KeysAreStoredRangeCheckedOrRefused)
{
    using check = std::function<void(const whirl_module*)>;
    // Some rows show a value being converted rather than copied. Presets wrap around three
    // choices, so 4 becomes 1 and -1 becomes 2. The microphone angle is stored as a factor that
    // fits 1 - angle / 180: 90 gives 0.5 and 0 gives 1. Both spellings, breakpos and brakepos,
    // reach the same field, and key names match regardless of case.
    const struct {
        const char* key;
        const char* value;
        // An unknown key and a refused value both give 0. They differ in the text: a range error
        // is reported by the module, while an unknown key is passed over silently so that the
        // caller can deal with it.
        int result;
        // Runs for refused rows as well, where it shows that the field still holds its default: a
        // slow horn speed of 4 is below the limit of 5 and leaves 40.32 in place.
        check expect;
        // The exact text expected on the error stream. An empty string demands silence; a null
        // pointer accepts any message as long as there is one, as for 1e300, which is too large
        // for a float.
        const char* err;
    } cases[] = {
        { "whirl.horn.breakpos", "0.5", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornBrakePos, 0.5); }, "" },
        { "whirl.horn.brakepos", "0.5", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornBrakePos, 0.5); }, "" },
        { "whirl.drum.breakpos", "1", 1, [](const whirl_module* w) { EXPECT_EQ(w->drumBrakePos, 1.0); }, "" },
        { "whirl.drum.brakepos", "1.5", 0, [](const whirl_module* w) { EXPECT_EQ(w->drumBrakePos, 0.0); },
          "test.cfg:line 3:name whirl.drum.brakepos:value 1.5:real value out of range (0.000000 -- 1.000000)\n" },
        { "whirl.bypass", "2", 0, [](const whirl_module* w) { EXPECT_EQ(w->bypass, 0); },
          "Value for config parameter whirl.bypass is out range (0--1)." },
        { "WHIRL.BYPASS", "1", 1, [](const whirl_module* w) { EXPECT_EQ(w->bypass, 1); }, "" },
        { "whirl.speed-preset", "4", 1, [](const whirl_module* w) { EXPECT_EQ(w->preset, 1); }, "" },
        { "whirl.speed-preset", "0", 1, [](const whirl_module* w) { EXPECT_EQ(w->preset, 0); }, "" },
        { "whirl.speed-preset", "-1", 1, [](const whirl_module* w) { EXPECT_EQ(w->preset, 2); }, "" },
        { "whirl.horn.mic.angle", "90", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornMicAngleFactor, 0.5); }, "" },
        { "whirl.horn.mic.angle", "0", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornMicAngleFactor, 1.0); }, "" },
        { "whirl.horn.width", "0", 1,
          [](const whirl_module* w) {
              // Drum gains sit at the even positions and horn gains at the odd ones. Width 0 is
              // full stereo: the first and last pair are 1 and the two crossing pairs in the
              // middle are 0.
              const float gains[8] = { 1, 1, 0, 0, 0, 0, 1, 1 };
              // A byte comparison is stricter than comparing floats: a gain of -0.0 would equal 0
              // by value but fails here.
              EXPECT_EQ(0, memcmp(w->widthGains, gains, sizeof gains));
          }, "" },
        { "whirl.horn.width", "0.25", 1,
          [](const whirl_module* w) {
              EXPECT_EQ(w->hornWidth, 0.25f);
              // A positive width splits by square roots, so the squares of the two gains add up to
              // 1: sqrt(0.75) here and sqrt(0.25) = 0.5 at position 3. The pair at positions 5 and
              // 7 keeps its stereo values of 0 and 1.
              EXPECT_EQ(w->widthGains[1], sqrtf(0.75f));
              EXPECT_EQ(w->widthGains[3], 0.5f);
              EXPECT_EQ(w->widthGains[5], 0.0f);
              EXPECT_EQ(w->widthGains[7], 1.0f);
              EXPECT_EQ(w->widthGains[0], 1.0f) << "the drum keeps its gains";
          }, "" },
        { "whirl.drum.width", "-3", 1,
          [](const whirl_module* w) {
              // The width is stored as given, but the gains are limited as if it were -1. Without
              // that limit the square roots would be taken of 3 and of -2, giving a gain above 1
              // and a NaN.
              EXPECT_EQ(w->drumWidth, -3.0f);
              EXPECT_EQ(w->widthGains[0], 1.0f);
              EXPECT_EQ(w->widthGains[4], 1.0f);
              EXPECT_EQ(w->widthGains[6], 0.0f);
          }, "" },
        { "whirl.horn.comb.a.delay", "7", 1, [](const whirl_module* w) { EXPECT_EQ(w->combADelay, 7); }, "" },
        { "whirl.horn.comb.b.feedback", "-0.5", 1, [](const whirl_module* w) { EXPECT_EQ(w->combBFeedback, -0.5f); }, "" },
        { "whirl.horn.slowrpm", "50", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornSlowRpm, 50.0f); }, "" },
        { "whirl.horn.slowrpm", "4", 0, [](const whirl_module* w) { EXPECT_EQ(w->hornSlowRpm, 40.32f); },
          "test.cfg:line 3:name whirl.horn.slowrpm:value 4:real value out of range (5.000000 -- 200.000000)\n" },
        { "whirl.drum.fastrpm", "6000", 0, [](const whirl_module* w) { EXPECT_EQ(w->drumFastRpm, 357.3f); },
          "test.cfg:line 3:name whirl.drum.fastrpm:value 6000:real value out of range (60.000000 -- 600.000000)\n" },
        { "whirl.drum.acceleration", "0", 0, [](const whirl_module* w) { EXPECT_EQ(w->drumAccelerationS, 4.127f); },
          "test.cfg:line 3:name whirl.drum.acceleration:value 0:real value out of range (0.500000 -- 10.000000)\n" },
        { "whirl.horn.radius", "60", 0, [](const whirl_module* w) { EXPECT_EQ(w->hornRadiusCm, 19.2f); },
          "test.cfg:line 3:name whirl.horn.radius:value 60:real value out of range (9.000000 -- 50.000000)\n" },
        { "whirl.mic.distance", "100", 1, [](const whirl_module* w) { EXPECT_EQ(w->micDistanceCm, 100.0f); }, "" },
        { "whirl.horn.offset.x", "-25", 0, [](const whirl_module* w) { EXPECT_EQ(w->hornOffsetXCm, 0.0f); },
          "test.cfg:line 3:name whirl.horn.offset.x:value -25:real value out of range (-20.000000 -- 20.000000)\n" },
        { "whirl.horn.level", "1.5", 0, [](const whirl_module* w) { EXPECT_EQ(w->hornLevel, 0.7f); },
          "test.cfg:line 3:name whirl.horn.level:value 1.5:real value out of range (0.000000 -- 1.000000)\n" },
        { "whirl.horn.leak", "0.3", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornLeak, 0.3f); }, "" },
        { "whirl.drum.filter.type", "9", 0, [](const whirl_module* w) { EXPECT_EQ(w->drumFilterType, 8); },
          "Value for config parameter whirl.drum.filter.type is out range (0--8)." },
        { "whirl.drum.filter.q", "abc", 0, [](const whirl_module* w) { EXPECT_EQ(w->drumFilterQ, 1.6016); },
          "test.cfg:line 3:name whirl.drum.filter.q:value abc:value is not a real\n" },
        { "whirl.drum.filter.gain", "-100", 1, [](const whirl_module* w) { EXPECT_EQ(w->drumFilterGainDb, -100.0); },
          "" },
        { "whirl.horn.filter.a.type", "3", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornFilterAType, 3.0f); }, "" },
        { "whirl.horn.filter.b.hz", "1e300", 0, [](const whirl_module* w) { EXPECT_EQ(w->hornFilterBHz, 300.0f); },
          nullptr },
        { "whirl.horn.filter.b.q", "0.05", 1, [](const whirl_module* w) { EXPECT_EQ(w->hornFilterBQ, 0.05f); }, "" },
        { "osc.tuning", "440", 0, [](const whirl_module*) {}, "" },
        { "whirl.horn.nosuch", "1", 0, [](const whirl_module*) {}, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
        // Each row gets a new record, so a check for an unchanged default cannot be upset by an
        // earlier row that set the same key.
        Fresh f;
        OutputCapture cap;
        const configfile_context ctx = keyValue(c.key, c.value);
        EXPECT_EQ(whirlConfig(f.w, &ctx), c.result);
        // The text is taken once and kept, because either of the two comparisons below may need
        // it.
        const std::string err = cap.err.take();
        if (c.err)
            EXPECT_EQ(err, c.err);
        else
            EXPECT_NE(err, "");
        c.expect(f.w);
    }
}

// Ties the default texts in the documentation to the values a new record starts with. Changing a
// default in one place and not the other fails here, as does a default that the key's own range
// check would refuse.
TEST(WhirlConfig, EveryDocumentedKeyTakesItsDefaultWithoutChangingTheRecord)
{
    Fresh configured, fresh;
    OutputCapture cap;
    // The table has no separate length; a row with a null name ends it.
    for (const config_doc_row* row = whirlDoc(); row->name; ++row) {
        SCOPED_TRACE(row->name);
        const configfile_context ctx = keyValue(row->name, row->dflt);
        EXPECT_EQ(whirlConfig(configured.w, &ctx), 1);
    }
    EXPECT_EQ(cap.err.take(), "");
    // Compares the whole record, so derived fields such as the width gains count too, and so does
    // any padding. Both records must therefore start from identical bytes, not merely equal
    // fields.
    EXPECT_EQ(0, memcmp(configured.w, fresh.w, sizeof(whirl_module)));
}

TEST(WhirlConfig, DocumentationRows)
{
    // The last three columns are lowest value, highest value and step. They describe a key but do
    // not always bind the parser: the drum width is listed as -1 to 1 yet -3 is accepted, and the
    // filter gain is listed from -48 yet -100 is stored. For the slow horn speed the listed 5 to
    // 200 is also the range enforced.
    const config_doc_row expected[] = {
        { "whirl.bypass", 4, "0", "If set to 1, completely bypass the leslie emulation", "", 0, 1, 1 },
        { "whirl.speed-preset", 4, "0", "", "", 0, 0, 0 },
        { "whirl.horn.slowrpm", 1, "40.32", "Target RPM for slow (aka choral) horn speed", "RPM", 5, 200, 0.5 },
        { "whirl.horn.fastrpm", 1, "423.36", "Target RPM for fast (aka tremolo) horn speed", "RPM", 100, 900, 2.5 },
        { "whirl.horn.acceleration", 1, "0.161", "Time required to accelerate the horn (exponential time constant)", "s", 0.05, 2, 0.05 },
        { "whirl.horn.deceleration", 1, "0.321", "Time required to decelerate the horn (exponential time constant)", "s", 0.05, 2, 0.05 },
        { "whirl.horn.brakepos", 1, "0", "Horn stop position. Clockwise position where to stop. (0: free-stop, 1.0:front-center)", "deg", 0, 1, 0.025 },
        { "whirl.drum.slowrpm", 1, "36.0", "Target RPM for slow (aka choral) drum speed.", "RPM", 5, 100, 0.5 },
        { "whirl.drum.fastrpm", 1, "357.3", "Target RPM for fast (aka tremolo) drum speed.", "RPM", 60, 600, 2.5 },
        { "whirl.drum.acceleration", 1, "4.127", "Time required to accelerate the drum (exponential time constant)", "s", 0.5, 10, 0.1 },
        { "whirl.drum.deceleration", 1, "1.371", "Time required to decelerate the drum (exponential time constant)", "s", 0.5, 10, 0.1 },
        { "whirl.drum.brakepos", 1, "0", "Drum stop position. Clockwise position where to stop. (0: free-stop, 1.0:front-center)", "deg", 0, 1, 0.025 },
        { "whirl.drum.width", 1, "0", "Drum stereo width (LV2 only) (-1: left mic, 0: stereo, 1: right mic)", "", -1, 1, 0.05 },
        { "whirl.horn.width", 1, "0", "Horn stereo width (LV2 only) (-1: left mic, 0: stereo, 1: right mic)", "", -1, 1, 0.05 },
        { "whirl.horn.radius", 1, "19.2", "Horn radius in centimeter", "cm", 9, 50, 0.5 },
        { "whirl.drum.radius", 1, "22.0", "Drum radius in centimeter", "cm", 9, 50, 0.5 },
        { "whirl.mic.distance", 1, "42.0", "Distance from mic to origin in centimeters", "cm", 9, 100, 1 },
        { "whirl.horn.mic.angle", 1, "180.0", "Horn Stereo Mic angle", "deg", 0, 180, 0.5 },
        { "whirl.horn.offset.z", 1, "0.0", "Offset of horn perpendicular to mic to front, in centimeters", "cm", -20, 20, 1 },
        { "whirl.horn.offset.x", 1, "0.0", "Offset of horn towards left mic, in centimeters", "cm", -20, 20, 1 },
        { "whirl.horn.level", 2, "0.7", "Horn wet-signal volume", "dB", 0, 1, 2 },
        { "whirl.horn.leak", 2, "0.15", "Horn dry-signal signal leakage", "dB", 0, 1, 2 },
        { "whirl.drum.filter.type", 4, "8", "This filter separates the signal to be sent to the drum-speaker. It should be a high-shelf filter with negative gain. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
        { "whirl.drum.filter.q", 1, "1.6016", "Filter Quality, bandwidth", "", 0.1, 6, 0.1 },
        { "whirl.drum.filter.hz", 1, "811.9695", "Filter frequency.", "Hz", 20, 8000, 5 },
        { "whirl.drum.filter.gain", 1, "-38.9291", "Filter gain", "dB", -48, 48, 1 },
        { "whirl.horn.filter.a.type", 4, "0", "This is the first of two filters to shape the signal to be sent to the horn-speaker; by default a low-pass filter with negative gain to cut off high frequencies. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
        { "whirl.horn.filter.a.hz", 1, "4500", "Filter frequency", "Hz", 20, 8000, 5 },
        { "whirl.horn.filter.a.q", 1, "2.7456", "Filter quality, bandwidth", "", 0.1, 6, 0.1 },
        { "whirl.horn.filter.a.gain", 1, "-30.0", "Filter gain", "dB", -48, 48, 1 },
        { "whirl.horn.filter.b.type", 4, "7", "This is the second of two filters to shape the signal to be sent to the horn-speaker; by default a low-shelf filter with negative gain to remove frequencies which are sent to the drum. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
        { "whirl.horn.filter.b.hz", 1, "300.0", "Filter frequency", "Hz", 20, 8000, 5 },
        { "whirl.horn.filter.b.q", 1, "1.0", "Filter Quality, bandwidth", "", 0.1, 6, 0.1 },
        { "whirl.horn.filter.b.gain", 1, "-30.0", "Filter gain", "dB", -48, 48, 1 },

    };
    // The expected list has no closing null row, so its length is passed along.
    expectDocTable(whirlDoc(), expected, std::size(expected));
}

// Covers the step above whirlConfig: a key the module takes is also remembered in the running
// state, with its value kept as text, and one it refuses is not.
TEST(WhirlConfig, TheParserOffersKeysToTheRotarySpeaker)
{
    corvanthe_modules modules {};
    // Only the rotary speaker is requested. ASSERT is needed because the lines below follow
    // modules.whirl and modules.state.
    ASSERT_TRUE(allocModules(&modules, moduleWhirl, nullptr));
    {
        OutputCapture cap;
        EXPECT_EQ(evaluateConfigKeyValue(&modules, "whirl.horn.fastrpm", "400"), 1);
        EXPECT_EQ(modules.whirl->hornFastRpm, 400.0f);
        EXPECT_EQ(evaluateConfigKeyValue(&modules, "whirl.bypass", "5"), 0);
        EXPECT_EQ(cap.err.take(), "Value for config parameter whirl.bypass is out range (0--1)."
                                  "---internal config---:0:whirl.bypass=5:Not claimed by any module.\n");
    }
    const running_config_entry* e = modules.state->entries;
    // The accepted key is the first node and exactly one more node follows it. The ASSERT keeps
    // the later e->next->next from going through a null pointer.
    ASSERT_NE(e->next, nullptr);
    EXPECT_STREQ(e->name, "whirl.horn.fastrpm");
    EXPECT_STREQ(e->value, "400");
    EXPECT_EQ(e->next->next, nullptr) << "the refused key is not remembered";

    freeModules(&modules);
}
