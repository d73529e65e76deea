/*
 * Feeds single configuration lines to oscConfig and checks the return value, the exact error text
 * and the field of the module that the line should or should not change. Most of the coverage sits
 * in one table, run by a loop that builds a fresh module for each row, so rows do not affect one
 * another. A second test sends keys through the fixture and reads the oscillators built from them,
 * and the last compares the documentation table with literal rows. The return value is 1 for a
 * claimed key, even when its value is ignored, -1 for a refused value and 0 for a key that is not
 * handled.
 */
#include "ToneGeneratorFixture.h"

#include "Capture.h"
#include "DocTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The fixed file name and line number reappear in the prefix that context builds, so the two
// functions have to change together.
configfile_context keyValue(const char* name, const char* value)
{
    return { "t.cfg", 4, name, value };
}

// Builds the full error line as oscConfig reports it, with key and value echoed as written. One
// message in the table, for the percussion bus, has neither this prefix nor a line end and is
// therefore spelled out.
std::string context(const char* key, const char* value, const std::string& message)
{
    return std::string("t.cfg:line 4:name ") + key + ":value " + value + ":" + message + "\n";
}

// A null head counts as 0, so the predicates can ask for the length before they look at the first
// element.
int countList(const ListElement* e)
{
    int n = 0;
    for (; e; e = e->next)
        ++n;
    return n;
}

struct Step {
    const char* key;
    const char* value;
};

// One row of the table. A row needs at least one step, since the test takes steps.back() without
// checking.
struct Case {
    const char* name;
    std::vector<Step> steps;  // all but the last are set up silently
    // Tells apart outcomes that leave the module alike: an unknown temperament is reported but
    // gives 1, while an unparsable tuning gives -1.
    int result;               // of the last step
    // Compared in full, so an empty string demands silence.
    std::string err;          // what the last step writes
    // Runs after the last step and sees the whole module, so it can check derived data such as
    // envelopes or a neighbouring entry, not just the field named by the key. Rows for keys with
    // no field to inspect simply return true.
    std::function<bool(const tonegen_module*)> holds;
};

// Must stay above cases: objects in one file are initialised in order of definition, and the table
// copies this text into its rows.
const std::string outOfRange01 = "real value out of range (0.000000 -- 1.000000)";

const Case cases[] = {
    { "tuning out of range is claimed and ignored", { { "osc.tuning", "100" } }, 1, "",
      [](auto t) { return t->tuning == 440.0; } },
    { "tuning stored", { { "OSC.Tuning", "440.5" } }, 1, "", [](auto t) { return t->tuning == 440.5; } },
    { "tuning unparsable", { { "osc.tuning", "abc" } }, -1, context("osc.tuning", "abc", "value is not a real"),
      [](auto t) { return t->tuning == 440.0; } },
    { "temperament ignores case", { { "osc.temperament", "Equal" } }, 1, "",
      [](auto t) { return t->temperament == 0; } },
    { "temperament gear50", { { "osc.temperament", "gear50" } }, 1, "", [](auto t) { return t->temperament == 2; } },
    { "temperament unknown", { { "osc.temperament", "just" } }, 1,
      context("osc.temperament", "just", "'equal', 'gear60', or 'gear50' expected"),
      [](auto t) { return t->temperament == 1; } },
    { "precision above 0 stored", { { "osc.x-precision", "0.01" } }, 1, "",
      [](auto t) { return t->wavePrecision == 0.01; } },
    { "precision 0 ignored", { { "osc.x-precision", "0" } }, 1, "",
      [](auto t) { return t->wavePrecision == 0.001; } },
    { "fast decay time stored unchanged", { { "osc.perc.fast", "-2.5" } }, 1, "",
      [](auto t) { return t->percussionFastSeconds == -2.5 && t->percussionDecays[0] == 0.9995f; } },
    { "slow decay time", { { "osc.perc.slow", "3" } }, 1, "", [](auto t) { return t->percussionSlowSeconds == 3.0; } },
    { "soft start", { { "osc.perc.soft", "0.25" } }, 1, "", [](auto t) { return t->percussionSoftStart == 0.25f; } },
    { "percussion gain", { { "osc.perc.gain", "5" } }, 1, "", [](auto t) { return t->percussionGain == 5.0f; } },
    { "percussion bus a", { { "osc.perc.bus.a", "2" } }, 1, "", [](auto t) { return t->percussionBusA == 2; } },
    { "percussion bus b out of range", { { "osc.perc.bus.b", "9" } }, -1,
      "Value for config parameter osc.perc.bus.b is out range (0--8).", [](auto t) { return t->percussionBusB == 4; } },
    { "trigger bus -1", { { "osc.perc.bus.trig", "-1" } }, 1, "",
      [](auto t) { return t->percussionTriggerBus == -1; } },
    { "level curve peak46", { { "osc.eq.macro", "PEAK46" } }, 1, "", [](auto t) { return t->eqMacro == 2; } },
    { "level curve unknown", { { "osc.eq.macro", "flat" } }, 1,
      context("osc.eq.macro", "flat", "expected chspline, peak24 or peak46"), [](auto t) { return t->eqMacro == 0; } },
    { "spline end slope", { { "osc.eq.r4y", "-0.5" } }, 1, "", [](auto t) { return t->eqR4y == -0.5; } },
    { "eqv number out of range", { { "osc.eqv.128", "0.5" } }, 1,
      context("osc.eqv.128", "0.5", "integer value out of range (0 -- 127)"), [](auto t) { return !t->eqvSet[127]; } },
    { "eqv above the ceiling ignored", { { "osc.eqv.5", "2" } }, 1, "", [](auto t) { return !t->eqvSet[5]; } },
    { "eqv divided by the ceiling", { { "osc.eqv.ceiling", "2" }, { "osc.eqv.5", "0.5" } }, 1, "",
      [](auto t) { return t->eqvSet[5] && t->eqv[5] == 0.25; } },
    { "eqv unparsable", { { "osc.eqv.5", "half" } }, -1, context("osc.eqv.5", "half", "value is not a real"),
      [](auto t) { return !t->eqvSet[5]; } },
    { "eqv ceiling 0 refused", { { "osc.eqv.ceiling", "0" } }, -1,
      context("osc.eqv.ceiling", "0", "Ceiling must be above 0"), [](auto t) { return t->eqvCeiling == 1.0; } },
    { "eqv ceiling negative refused", { { "osc.eqv.ceiling", "-3" } }, -1,
      context("osc.eqv.ceiling", "-3", "Ceiling must be above 0"), [](auto t) { return t->eqvCeiling == 1.0; } },
    { "eqv not matching its pattern", { { "osc.eqv.5x", "0.5" } }, 1, "", [](auto t) { return !t->eqvSet[5]; } },
    { "harmonic for all wheels", { { "osc.harmonic.3", "0.5" } }, 1, "",
      [](auto t) { return countList(t->harmonicLists[0]) == 1 && t->harmonicLists[0]->wheel == 3; } },
    { "harmonic 13 refused", { { "osc.harmonic.13", "0.5" } }, 1,
      context("osc.harmonic.13", "0.5", "Harmonic number must be 1--12"),
      [](auto t) { return t->harmonicLists[0] == nullptr; } },
    { "harmonic 0 of a wheel refused", { { "osc.harmonic.w5.f0", "0.5" } }, 1,
      context("osc.harmonic.w5.f0", "0.5", "Harmonic number must be 1--12"),
      [](auto t) { return t->harmonicLists[5] == nullptr; } },
    { "harmonic of a wheel", { { "osc.harmonic.W91.F12", "0.25" } }, 1, "",
      [](auto t) { return countList(t->harmonicLists[91]) == 1 && t->harmonicLists[91]->level == 0.25f; } },
    { "harmonic of wheel 92", { { "osc.harmonic.w92.f1", "0.5" } }, 1,
      context("osc.harmonic.w92.f1", "0.5", "Wheel number must be 1--91"), [](auto) { return true; } },
    { "terminal", { { "osc.terminal.t3.w4", "0.5" } }, 1, "",
      [](auto t) { return countList(t->terminalLists[3]) == 1 && t->terminalLists[3]->wheel == 4; } },
    { "terminal 0", { { "osc.terminal.t0.w4", "0.5" } }, 1,
      context("osc.terminal.t0.w4", "0.5", "Wheel and terminal numbers must be 1--91"),
      [](auto t) { return t->terminalLists[0] == nullptr; } },
    { "taper accepted", { { "osc.taper.k0.b0.t13", "0.7" } }, 1, "",
      [](auto t) {
          // The list is chosen by the key number, and the element keeps the rest: k0.b0.t13 goes
          // to list 0 with bus 0 and wheel 13. Harmonic lists work differently: they are chosen by
          // wheel, with list 0 for all wheels, and the wheel field of an element holds the
          // harmonic number.
          const ListElement* e = t->taperLists[0];
          return countList(e) == 1 && e->wheel == 13 && e->bus == 0 && e->level == 0.7f;
      } },
    { "taper key 160", { { "osc.taper.k160.b0.t13", "0.7" } }, 1,
      context("osc.taper.k160.b0.t13", "0.7", "Key number must be 0--159"), [](auto) { return true; } },
    { "taper bus 27", { { "osc.taper.k1.b27.t13", "0.7" } }, 1,
      context("osc.taper.k1.b27.t13", "0.7", "Bus number must be 0--26"),
      [](auto t) { return t->taperLists[1] == nullptr; } },
    { "taper wheel 0", { { "osc.taper.k1.b2.t0", "0.7" } }, 1,
      context("osc.taper.k1.b2.t0", "0.7", "Terminal numbers must be 1--91"),
      [](auto t) { return t->taperLists[1] == nullptr; } },
    { "taper not matching its pattern", { { "osc.taper.k1.t2", "0.7" } }, 1, "",
      [](auto t) { return t->taperLists[1] == nullptr; } },
    { "crosstalk keeps the good items", { { "osc.crosstalk.k3", "1:2:0.1,x,4:5:0.2" } }, 1,
      context("osc.crosstalk.k3", "1:2:0.1,x,4:5:0.2", "Malformed value"),
      [](auto t) {
          // The value is split at commas and each item read as bus:wheel:level. The lone x is
          // reported as malformed but does not stop the reading, so 1:2:0.1 and 4:5:0.2 are both
          // stored, in the order written, and the call still returns 1. The next row shows the
          // same for an item with bus 27, and that a blank after the comma is accepted.
          const ListElement* e = t->crosstalkLists[3];
          // The count has to come first, as it guarantees that e and e->next are not null.
          return countList(e) == 2 && e->bus == 1 && e->wheel == 2 && e->level == 0.1f && e->next->bus == 4
                 && e->next->wheel == 5 && e->next->level == 0.2f;
      } },
    { "crosstalk item out of range", { { "osc.crosstalk.k3", "27:2:0.1, 3:4:0.5" } }, 1,
      context("osc.crosstalk.k3", "27:2:0.1, 3:4:0.5", "Bus number must be 0--26"),
      [](auto t) { return countList(t->crosstalkLists[3]) == 1 && t->crosstalkLists[3]->wheel == 4; } },
    { "crosstalk key 200", { { "osc.crosstalk.k200", "1:2:0.1" } }, 1,
      context("osc.crosstalk.k200", "1:2:0.1", "Key number must be 0--159"), [](auto) { return true; } },
    { "compartment crosstalk out of range", { { "osc.compartment-crosstalk", "2" } }, -1,
      context("osc.compartment-crosstalk", "2", outOfRange01),
      [](auto t) { return t->compartmentCrosstalk == 0.0025118815; } },
    { "wiring crosstalk", { { "osc.wiring-crosstalk", "0.5" } }, 1, "",
      [](auto t) { return t->wiringCrosstalk == 0.5; } },
    { "contribution minimum", { { "osc.contribution-min", "0.001" } }, 1, "",
      [](auto t) { return t->contributionMin == 0.001; } },
    { "attack click level rebuilds at once", { { "osc.attack.model", "linear" }, { "osc.attack.click.level", "0.3" } },
      1, "", [](auto t) { return t->attackClickLevel == 0.3f && t->attackEnvelopes[0][127] == 127 / 128.0f * 0.2f; } },
    { "a model waits for the next rebuild", { { "osc.attack.model", "linear" } }, 1, "",
      [](auto t) { return t->attackModel == 2 && t->attackEnvelopes[0][127] == 0.2f; } },
    { "release click level out of range", { { "osc.release.click.level", "1.5" } }, -1,
      context("osc.release.click.level", "1.5", outOfRange01), [](auto t) { return t->releaseClickLevel == 0.1f; } },
    { "burst lengths in samples", { { "osc.attack.click.minlength", "0.1250" }, { "osc.attack.click.maxlength", "0.6250" } },
      1, "", [](auto t) { return t->clickMinLength == 16 && t->clickMaxLength == 80; } },
    { "release model", { { "osc.release.model", "Shelf" } }, 1, "", [](auto t) { return t->releaseModel == 3; } },
    { "release model unknown", { { "osc.release.model", "bounce" } }, 1, "",
      [](auto t) { return t->releaseModel == 1; } },
    { "attack model", { { "osc.attack.model", "click" } }, 1, "", [](auto t) { return t->attackModel == 0; } },
    { "another module's key", { { "osc", "1" } }, 0, "", [](auto) { return true; } },
    { "unknown osc key", { { "osc.nothing", "1" } }, 0, "", [](auto) { return true; } },
};

} // namespace

TEST(OscConfig, KeysValuesAndMessages)
{
    // Set before any module is made, so that nothing computed from the global rate depends on
    // which test ran earlier.
    SampleRateD = 48000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tonegen_module* t = allocTonegen();
        // Fills the envelopes with their default shape. The two rows on attack envelopes need it,
        // as they tell a rebuilt table from an untouched one by its last value.
        initEnvelopes(t);
        // Runs all steps but the last. Writing i + 1 on the left avoids size() - 1, which would
        // wrap round for an empty vector.
        for (size_t i = 0; i + 1 < c.steps.size(); ++i) {
            const configfile_context cfg = keyValue(c.steps[i].key, c.steps[i].value);
            // A step that only prepares must be accepted; otherwise the last step would be judged
            // against the wrong state.
            ASSERT_EQ(oscConfig(t, &cfg), 1);
        }
        const configfile_context cfg = keyValue(c.steps.back().key, c.steps.back().value);
        // Starts after the preparing steps, so err holds what the last step wrote and nothing
        // else.
        OutputCapture cap;
        EXPECT_EQ(oscConfig(t, &cfg), c.result);
        EXPECT_EQ(cap.err.take(), c.err);
        // Messages belong on the error stream, so standard output has to stay empty for good and
        // bad values alike.
        EXPECT_EQ(cap.out.take(), "");
        EXPECT_TRUE(c.holds(t));
        freeToneGenerator(t);
    }
}

TEST(OscConfig, ReachedThroughTheParserAndFeedsTheBuild)
{
    // Created before the generator, so the check for silence covers the build as well as the four
    // keys.
    OutputCapture cap;
    // The keys are given inside the callback because the oscillators checked below have to be
    // built with them. A return of 1 shows that each key found its way to its handler.
    BuiltToneGenerator b([](BuiltToneGenerator& t) {
        EXPECT_EQ(t.set("osc.tuning", "220"), 1);
        EXPECT_EQ(t.set("osc.temperament", "equal"), 1);
        EXPECT_EQ(t.set("osc.eqv.20", "0.5"), 1);
        EXPECT_EQ(t.set("osc.eq.macro", "peak24"), 1);
    });
    EXPECT_EQ(cap.err.take(), "");
    // Number 10 lies three octaves below the tuning note, and equal temperament makes that an
    // exact factor of 8: 220 / 8 = 27.5 Hz.
    EXPECT_NEAR(b.tg->oscillators[10].frequency, 27.5, 1e-9);
    // An explicit osc.eqv value wins over the curve chosen by osc.eq.macro, although the macro is
    // set after it.
    EXPECT_EQ(b.tg->oscillators[20].attenuation, 0.5);
    EXPECT_NEAR(b.tg->oscillators[1].attenuation, 1.0 - 0.2, 1e-12);       // peak24 at x = 0
    // A point inside the curve, so that a straight line between the two ends, 0.8 and 0.1, would
    // not pass.
    EXPECT_NEAR(b.tg->oscillators[45].attenuation, 0.831, 1e-12);
    EXPECT_NEAR(b.tg->oscillators[91].attenuation, 1.0 - 0.9, 1e-12);      // peak24 at x = 1
}

TEST(OscConfig, DocumentationRows)
{
    // Written out as literals and not derived from the code, so a change to a documented default,
    // range or wording has to be repeated here. Adjacent string literals are joined, which is why
    // some descriptions run over two lines, and the blank after \"shelf\" in the two model rows is
    // part of the expected text.
    const config_doc_row expected[] = {
        { "osc.tuning", 1, "440.0", "Base tuning of the organ.", "Hz", 220, 880, 0.5 },
        { "osc.temperament", 0, "\"gear60\"",
          "Tuning temperament, gear-ratios/motor-speed. One of: \"equal\", \"gear60\", \"gear50\"", "", 0, 2, 1 },
        { "osc.x-precision", 1, "0.001",
          "Wave precision. Maximum allowed error when calculating wave buffer-length for a given frequency (ideal #of "
          "samples - discrete #of samples)", "", 0, 0, 0 },
        { "osc.perc.fast", 1, "1.0", "Fast percussion decay time", "s", 0, 10, 0.1 },
        { "osc.perc.slow", 1, "4.0", "Slow percussion decay time", "s", 0, 10, 0.1 },
        { "osc.perc.normal", 2, "1.0", "Percussion starting gain of the envelope for normal volume.", "dB", 0, 1, 2 },
        { "osc.perc.soft", 2, "0.5012", "Percussion starting gain of the envelope for soft volume.", "dB", 0, 0.89125, 2 },
        { "osc.perc.gain", 1, "11.0", "Basic volume of the percussion signal, applies to both normal and soft", "", 0, 22, 0.5 },
        { "osc.perc.bus.a", 4, "3", "range [0..8]", "", 0, 0, 0 },
        { "osc.perc.bus.b", 4, "4", "range [0..8]", "", 0, 0, 0 },
        { "osc.perc.bus.trig", 4, "8", "range [-1..8]", "", 0, 0, 0 },
        { "osc.eq.macro", 0, "\"chspline\"", "one of \"chspline\", \"peak24\", \"peak46\"", "", 0, 0, 0 },
        { "osc.eq.p1y", 1, "1.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.r1y", 1, "0.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.p4y", 1, "1.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.r4y", 1, "0.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eqv.ceiling", 1, "1.0", "Normalize EQ parameters.", "", 0, 0, 0 },
        { "osc.eqv.<oscnum>", 1, "-", "oscnum=[0..127], value: [0..osc.eqv.ceiling]; default values are calculated "
          "depending on selected osc.eq.macro and tone-generator-model.", "", 0, 0, 0 },
        { "osc.harmonic.<h>", 1, "-", "specify level of given harmonic number.", "", 0, 0, 0 },
        { "osc.harmonic.w<w>.f<h>", 1, "-", "w: number of wheel [0..91], h: harmonic number", "", 0, 0, 0 },
        { "osc.terminal.t<t>.w<w>", 1, "-", "t,w: wheel-number [0..91]", "", 0, 0, 0 },
        { "osc.taper.k<key>.b<bus>.t<wheel>", 1, "-",
          "customize tapering model. Specify level of [key, drawbar, tonewheel].", "", 0, 0, 0 },
        { "osc.crosstalk.k<key>", 0, "-", "value colon-separated: \"<int:bus>:<int:wheel>:<double:level>\"", "", 0, 0, 0 },
        { "osc.compartment-crosstalk", 2, "0.01", "Crosstalk between tonewheels in the same compartment. The value "
          "refers to the amount of rogue signal picked up.", "dB", 0, 0.5, 2 },
        { "osc.transformer-crosstalk", 2, "0", "Crosstalk between transformers on the top of the tg.", "dB", 0, 0.5, 2 },
        { "osc.terminalstrip-crosstalk", 2, "0.01", "Crosstalk between connection on the terminal strip.", "dB", 0, 0.5, 2 },
        { "osc.wiring-crosstalk", 2, "0.01", "Throttle on the crosstalk distribution model for wiring", "dB", 0, 0.5, 2 },
        { "osc.contribution-floor", 2, "0.0000158", "Signals weaker than this are not put on the contribution list",
          "dB", 0, 0.001, 2 },
        { "osc.contribution-min", 2, "0", "If non-zero, contributing signals have at least this level", "dB", 0, 0.001, 2 },
        { "osc.attack.click.level", 1, "0.5", "Amount of random attenuation applied to a closing bus-oscillator "
          "connection.", "%", 0, 1, 0.02 },
        { "osc.attack.click.maxlength", 1, "0.6250", "The maximum length of a key-click noise burst, 100% corresponds "
          "to 128 audio-samples", "%", 0, 1, 0.025 },
        { "osc.attack.click.minlength", 1, "0.1250", "The minimum length of a key-click noise burst, 100% corresponds "
          "to 128 audio-samples", "%", 0, 1, 0.025 },
        { "osc.release.click.level", 1, "0.25", "Amount of random attenuation applied to an opening bus-oscillator",
          "%", 0, 1, 0.02 },
        { "osc.release.model", 0, "\"linear\"",
          "Model applied during key-release, one of \"click\", \"cosine\", \"linear\", \"shelf\" ", "", 0, 3, 1 },
        { "osc.attack.model", 0, "\"click\"",
          "Model applied during key-attack; one of \"click\", \"cosine\", \"linear\", \"shelf\" ", "", 0, 3, 1 },
    };
    // The length comes from the array itself, so adding a row needs no separate count.
    expectDocTable(oscDoc(), expected, std::size(expected));
}
