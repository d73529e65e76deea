// The osc.* configuration keys. Most feed the build and act only when read
// before it; the click levels rebuild the envelopes at once.
#include "tonegen.h"

#include "cfgParser.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool isKey(const configfile_context* cfg, const char* key)
{
    return strcasecmp(cfg->name, key) == 0;
}

// Consumes a literal at *p, ignoring case.
bool expect(const char** p, const char* literal)
{
    // The pointer moves only on a match, so a caller can try several literals in turn from the
    // same place.
    const size_t n = strlen(literal);
    if (strncasecmp(*p, literal, n) != 0)
        return false;
    *p += n;
    return true;
}

// Reads a decimal number embedded in a key (digits with an optional sign).
bool readIndex(const char** p, int* out)
{
    const char* s = *p;
    // strtol would skip leading blanks; this test refuses them, so a key such as "k 12" does not
    // match.
    if (!(*s == '-' || *s == '+' || (*s >= '0' && *s <= '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = strtol(s, &end, 10);
    // A sign without digits leaves end at the start and is refused. The limits matter where long
    // is wider than int. On failure neither the pointer nor the output changes.
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *out = static_cast<int>(v);
    *p = end;
    return true;
}

// Reports a "%d" message: formatted into 128 characters first.
void reportNumber(const configfile_context* cfg, const char* format, int limit)
{
    char buf[128];
    snprintf(buf, sizeof buf, format, limit);
    showConfigfileContext(cfg, buf);
}

bool inRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

// Picks one of the given words, ignoring case; -1 when none matches.
int pickWord(const char* value, const char* const* words, int count)
{
    // The position is stored directly as the setting's value by the callers, so the order of their
    // word lists is part of the meaning.
    for (int i = 0; i < count; ++i)
        if (strcasecmp(value, words[i]) == 0)
            return i;
    return -1;
}

// Like the other key handlers, returns 1 when the key is claimed, even if nothing was stored, and
// -1 when its value is refused.
int eqvKey(tonegen_module* t, const configfile_context* cfg, const char* rest)
{
    int n;
    // The final test requires the name to end after the number, so trailing characters make the
    // key claimed but without effect.
    if (!readIndex(&rest, &n) || *rest)
        return 1;
    if (!inRange(n, 0, eqvEntries - 1)) {
        configIntOutOfRange(cfg, 0, eqvEntries - 1);
        return 1;
    }
    double v;
    if (setConfigDouble(&v, cfg) < 0)
        return -1;
    // A value outside 0 to the ceiling is dropped without a message, and the wheel keeps its curve
    // level.
    if (v >= 0.0 && v <= t->eqvCeiling) {
        // Uses the ceiling known at this moment: with a ceiling of 2, a value of 1 is stored as
        // 0.5. The flag makes buildWheels prefer it to the curve.
        t->eqv[n] = v / t->eqvCeiling;
        t->eqvSet[n] = 1;
    }
    return 1;
}

int harmonicKey(tonegen_module* t, const configfile_context* cfg, const char* rest)
{
    // Wheel 0 stays in place for the short form and selects the list that applies to every wheel.
    int wheel = 0, h;
    // "w13.f2" sets harmonic 2 of wheel 13 alone, while a plain "3" sets harmonic 3 for all
    // wheels.
    if (expect(&rest, "w")) {
        if (!readIndex(&rest, &wheel) || !expect(&rest, ".f") || !readIndex(&rest, &h) || *rest)
            return 1;
        if (!inRange(wheel, 1, numWheels)) {
            reportNumber(cfg, "Wheel number must be 1--%d", numWheels);
            return 1;
        }
    } else if (!readIndex(&rest, &h) || *rest) {
        return 1;
    }
    // A harmonic the synthesis would ignore is refused rather than kept.
    if (!inRange(h, 1, numHarmonics)) {
        reportNumber(cfg, "Harmonic number must be 1--%d", numHarmonics);
        return 1;
    }
    float level;
    if (setConfigLevel(&level, cfg) < 0)
        return -1;
    // The harmonic number goes into the element's wheel field, where synthesiseWheel looks for it.
    // Repeating a key appends again, and the levels add up.
    appendListElement(t, &t->harmonicLists[wheel], h, 0, level);
    return 1;
}

int terminalKey(tonegen_module* t, const configfile_context* cfg, const char* rest)
{
    int terminal, wheel;
    if (!expect(&rest, "t") || !readIndex(&rest, &terminal) || !expect(&rest, ".w") || !readIndex(&rest, &wheel)
        || *rest)
        return 1;
    // Both numbers are checked before use: the terminal picks the list, and the wheel is later
    // used as an index by the build.
    if (!inRange(terminal, 1, numWheels) || !inRange(wheel, 1, numWheels)) {
        reportNumber(cfg, "Wheel and terminal numbers must be 1--%d", numWheels);
        return 1;
    }
    float level;
    if (setConfigLevel(&level, cfg) < 0)
        return -1;
    // One entry is enough to make buildTerminals skip this terminal, so its own wheel must be
    // listed too if it is to be heard. Transformer and strip leakage are still added afterwards.
    appendListElement(t, &t->terminalLists[terminal], wheel, 0, level);
    return 1;
}

bool checkKeyNumber(const configfile_context* cfg, int key)
{
    // Accepts the unused numbers between the divisions as well; entries there do no harm, since
    // buildContributions passes over those keys.
    if (inRange(key, 0, numKeys - 1))
        return true;
    reportNumber(cfg, "Key number must be 0--%d", numKeys - 1);
    return false;
}

bool checkBusAndWheel(const configfile_context* cfg, int bus, int wheel)
{
    // Shared by the taper and crosstalk keys. Reports the first number that is wrong, so a bad bus
    // hides a bad wheel.
    if (!inRange(bus, 0, numBuses - 1)) {
        reportNumber(cfg, "Bus number must be 0--%d", numBuses - 1);
        return false;
    }
    if (!inRange(wheel, 1, numWheels)) {
        reportNumber(cfg, "Terminal numbers must be 1--%d", numWheels);
        return false;
    }
    return true;
}

int taperKey(tonegen_module* t, const configfile_context* cfg, const char* rest)
{
    int key, bus, wheel;
    // The name carries three numbers: "k0.b2.t13" wires key 0 to terminal 13 on bus 2, and the
    // value gives the level.
    if (!expect(&rest, "k") || !readIndex(&rest, &key) || !expect(&rest, ".b") || !readIndex(&rest, &bus)
        || !expect(&rest, ".t") || !readIndex(&rest, &wheel) || *rest)
        return 1;
    if (!checkKeyNumber(cfg, key) || !checkBusAndWheel(cfg, bus, wheel))
        return 1;
    float level;
    if (setConfigLevel(&level, cfg) < 0)
        return -1;
    // The first entry for a key turns off its default wiring on all nine drawbars, so a customised
    // key needs each of its wires listed. For manual keys the computed crosstalk is then derived
    // from these wires.
    appendListElement(t, &t->taperLists[key], wheel, bus, level);
    return 1;
}

// One "bus:wheel:level" item, read the way "%d:%d:%lf" reads it.
bool parseCrosstalkItem(const char* s, int* bus, int* wheel, double* level)
{
    // Blanks are skipped here because readIndex refuses them. They may stand before a number but
    // not between a number and its colon.
    while (*s == ' ' || *s == '\t')
        ++s;
    // The step past the colon also happens when the character is something else, even the end of
    // the text, but then the function returns without reading on.
    if (!readIndex(&s, bus) || *s++ != ':')
        return false;
    while (*s == ' ' || *s == '\t')
        ++s;
    if (!readIndex(&s, wheel) || *s++ != ':')
        return false;
    return parseCDouble(s, level);
}

int crosstalkKey(tonegen_module* t, const configfile_context* cfg, const char* rest)
{
    int key;
    if (!expect(&rest, "k") || !readIndex(&rest, &key) || *rest)
        return 1;
    if (!checkKeyNumber(cfg, key))
        return 1;
    // Every good item is kept; a bad one is reported and the rest still read.
    // A level beyond the limit refuses the key, the other items still count.
    int rv = 1;
    // "0:13:0.01,1:20:0.02" yields two elements: terminal 13 on bus 0 and terminal 20 on bus 1.
    const char* item = cfg->value;
    while (true) {
        // Each field stops at the first character that cannot continue it, so
        // an item is read in place and never past its comma.
        int bus, wheel;
        double level;
        // An empty value or a comma at the end leaves an empty item, which is reported as
        // malformed.
        if (!parseCrosstalkItem(item, &bus, &wheel, &level)) {
            showConfigfileContext(cfg, "Malformed value");
        } else if (std::fabs(level) > maxConfigLevel) {
            configDoubleOutOfRange(cfg, -maxConfigLevel, maxConfigLevel);
            rv = -1;
        } else if (checkBusAndWheel(cfg, bus, wheel)) {
            // A single stored item makes addWiringCrosstalk leave this key alone, so the list
            // given here replaces the computed leakage.
            appendListElement(t, &t->crosstalkLists[key], wheel, bus, static_cast<float>(level));
        }
        // Searched from the start of the item, not from where parsing stopped, so a malformed item
        // is passed over as a whole.
        const char* comma = strchr(item, ',');
        if (!comma)
            break;
        item = comma + 1;
    }
    return rv;
}

// The list-building keys: a key under one of these prefixes that does not
// match its pattern is still claimed, silently.
int listKey(tonegen_module* t, const configfile_context* cfg)
{
    const char* rest = cfg->name;
    // Each attempt leaves rest unchanged unless it matches, so the prefixes can be tested one
    // after another. The handler gets the part after the prefix.
    if (expect(&rest, "osc.eqv."))
        return eqvKey(t, cfg, rest);
    if (expect(&rest, "osc.harmonic."))
        return harmonicKey(t, cfg, rest);
    if (expect(&rest, "osc.terminal."))
        return terminalKey(t, cfg, rest);
    if (expect(&rest, "osc.taper."))
        return taperKey(t, cfg, rest);
    if (expect(&rest, "osc.crosstalk."))
        return crosstalkKey(t, cfg, rest);
    // Zero means that no handler here knows the name, which leaves the caller free to treat it as
    // unknown.
    return 0;
}

// The position of a word is the model number given to the envelope setters, so words must not be
// reordered alone.
const char* const envelopeModels[4] = { "click", "cosine", "linear", "shelf" };

int envelopeKey(tonegen_module* t, const configfile_context* cfg)
{
    int rv;
    double d;
    // The getConfigParameter calls give 0 when the name is another key, a positive result when the
    // value was read and a negative one when it was refused. The setter therefore runs only on a
    // positive result, and any nonzero one ends the search.
    if ((rv = getConfigParameter_dr("osc.attack.click.level", cfg, &d, 0.0, 1.0)) != 0) {
        if (rv > 0)
            setEnvAttackClickLevel(t, d);
        return rv;
    }
    if ((rv = getConfigParameter_dr("osc.release.click.level", cfg, &d, 0.0, 1.0)) != 0) {
        if (rv > 0)
            setEnvReleaseClickLevel(t, d);
        return rv;
    }
    // Both click lengths are read as fractions from 0 to 1, not as sample counts; 1 stands for 128
    // samples.
    if ((rv = getConfigParameter_dr("osc.attack.click.maxlength", cfg, &d, 0.0, 1.0)) != 0) {
        if (rv > 0)
            setEnvAtkClkMaxLength(t, d);
        return rv;
    }
    if ((rv = getConfigParameter_dr("osc.attack.click.minlength", cfg, &d, 0.0, 1.0)) != 0) {
        if (rv > 0)
            setEnvAtkClkMinLength(t, d);
        return rv;
    }
    if (isKey(cfg, "osc.release.model") || isKey(cfg, "osc.attack.model")) {
        const int model = pickWord(cfg->value, envelopeModels, 4);
        // A word that matches no model leaves the old one in place without a message, and the key
        // still counts as handled.
        if (model >= 0) {
            if (isKey(cfg, "osc.release.model"))
                setEnvReleaseModel(t, model);
            else
                setEnvAttackModel(t, model);
        }
        return 1;
    }
    return 0;
}

int percussionKey(tonegen_module* t, const configfile_context* cfg)
{
    int rv;
    if ((rv = getConfigParameter_d("osc.perc.fast", cfg, &t->percussionFastSeconds)) != 0)
        return rv;
    if ((rv = getConfigParameter_d("osc.perc.slow", cfg, &t->percussionSlowSeconds)) != 0)
        return rv;
    // These three fields are floats read as levels through setConfigLevel, unlike the decay times
    // above, so they are matched by name here.
    struct {
        const char* key;
        float* field;
    } const gains[] = {
        { "osc.perc.normal", &t->percussionNormalStart },
        { "osc.perc.soft", &t->percussionSoftStart },
        { "osc.perc.gain", &t->percussionGain },
    };
    for (const auto& g : gains)
        if (isKey(cfg, g.key))
            return setConfigLevel(g.field, cfg);
    // Both harmonics are limited to 0-8, the buses of the upper manual. The trigger bus below also
    // takes -1, for no trigger.
    if ((rv = getConfigParameter_ir("osc.perc.bus.a", cfg, &t->percussionBusA, 0, 8)) != 0)
        return rv;
    if ((rv = getConfigParameter_ir("osc.perc.bus.b", cfg, &t->percussionBusB, 0, 8)) != 0)
        return rv;
    return getConfigParameter_ir("osc.perc.bus.trig", cfg, &t->percussionTriggerBus, -1, 8);
}

int wiringKey(tonegen_module* t, const configfile_context* cfg)
{
    // All of these share one limit, 0 to 1. A new wiring level of the same kind needs just a row
    // here.
    struct {
        const char* key;
        double* field;
    } const levels[] = {
        { "osc.compartment-crosstalk", &t->compartmentCrosstalk },
        { "osc.transformer-crosstalk", &t->transformerCrosstalk },
        { "osc.terminalstrip-crosstalk", &t->terminalStripCrosstalk },
        { "osc.wiring-crosstalk", &t->wiringCrosstalk },
        { "osc.contribution-floor", &t->contributionFloor },
        { "osc.contribution-min", &t->contributionMin },
    };
    for (const auto& l : levels) {
        // Zero means that the name did not match, so the next row is tried; success and refusal
        // both end the loop.
        const int rv = getConfigParameter_dr(l.key, cfg, l.field, 0.0, 1.0);
        if (rv != 0)
            return rv;
    }
    return 0;
}

int levelCurveKey(tonegen_module* t, const configfile_context* cfg)
{
    int rv;
    if (isKey(cfg, "osc.eq.macro")) {
        // The order matches the switch in levelCurve, where 1 is peak24, 2 is peak46 and the
        // spline is the default case.
        static const char* const macros[3] = { "chspline", "peak24", "peak46" };
        const int macro = pickWord(cfg->value, macros, 3);
        if (macro >= 0)
            t->eqMacro = macro;
        else
            showConfigfileContext(cfg, "expected chspline, peak24 or peak46");
        // An unknown word is reported but still claimed, and the earlier choice stays.
        return 1;
    }
    struct {
        const char* key;
        double* field;
    } const ends[] = {
        { "osc.eq.p1y", &t->eqP1y }, { "osc.eq.r1y", &t->eqR1y },
        { "osc.eq.p4y", &t->eqP4y }, { "osc.eq.r4y", &t->eqR4y },
    };
    // The end values and slopes are taken without limits, as levelCurve clamps the finished curve.
    for (const auto& e : ends)
        if ((rv = getConfigParameter_d(e.key, cfg, e.field)) != 0)
            return rv;
    // Read into a local first, so a refused ceiling does not overwrite the one in use.
    double ceiling;
    if ((rv = getConfigParameter_d("osc.eqv.ceiling", cfg, &ceiling)) != 0) {
        if (rv < 0)
            return rv;
        // Later osc.eqv.<n> values are divided by the ceiling.
        if (!(ceiling > 0.0)) {
            showConfigfileContext(cfg, "Ceiling must be above 0");
            return -1;
        }
        // Levels stored earlier were divided by the old ceiling and are not converted, so this key
        // belongs before the levels it is meant for.
        t->eqvCeiling = ceiling;
        return 1;
    }
    return 0;
}

} // namespace

int oscConfig(tonegen_module* t, const configfile_context* cfg)
{
    // Names outside this prefix return 0 at once and are left to others.
    if (strncasecmp(cfg->name, "osc.", 4) != 0)
        return 0;
    int rv;
    double d;
    // Goes through a local and setTuning instead of writing the field, so a refused value leaves
    // the tuning as it was.
    if ((rv = getConfigParameter_d("osc.tuning", cfg, &d)) != 0) {
        if (rv > 0)
            setTuning(t, d);
        return rv;
    }
    if (isKey(cfg, "osc.temperament")) {
        // The position selects the branch in wheelFrequency: 0 is the equal formula, 1 the 60 Hz
        // gears and 2 the 50 Hz gears.
        static const char* const temperaments[3] = { "equal", "gear60", "gear50" };
        const int temperament = pickWord(cfg->value, temperaments, 3);
        if (temperament >= 0)
            t->temperament = temperament;
        else
            showConfigfileContext(cfg, "'equal', 'gear60', or 'gear50' expected");
        return 1;
    }
    if ((rv = getConfigParameter_d("osc.x-precision", cfg, &d)) != 0) {
        if (rv > 0)
            setWavePrecision(t, d);
        return rv;
    }
    if ((rv = percussionKey(t, cfg)) != 0)
        return rv;
    // Must run before listKey, whose "osc.eqv." prefix also fits "osc.eqv.ceiling" and would claim
    // that key silently, so the ceiling would not be set.
    if ((rv = levelCurveKey(t, cfg)) != 0)
        return rv;
    if ((rv = wiringKey(t, cfg)) != 0)
        return rv;
    if ((rv = envelopeKey(t, cfg)) != 0)
        return rv;
    // Comes last because it claims whole prefixes. Its 0 is the final answer for an "osc." name
    // that nobody knows.
    return listKey(t, cfg);
}

const config_doc_row* oscDoc()
{
    // Static, so the returned pointer stays valid after the call, and the closing sentinel row
    // lets a reader walk the table without a count. The defaults are text for display and set
    // nothing here, so a changed default has to be updated in this table by hand.
    static const config_doc_row doc[] = {
        { "osc.tuning", CFG_DOUBLE, "440.0", "Base tuning of the organ.", "Hz", 220, 880, 0.5 },
        { "osc.temperament", CFG_TEXT, "\"gear60\"",
          "Tuning temperament, gear-ratios/motor-speed. One of: \"equal\", \"gear60\", \"gear50\"", "", 0, 2, 1 },
        { "osc.x-precision", CFG_DOUBLE, "0.001",
          "Wave precision. Maximum allowed error when calculating wave buffer-length for a given frequency (ideal "
          "#of samples - discrete #of samples)",
          "", 0, 0, 0 },
        { "osc.perc.fast", CFG_DOUBLE, "1.0", "Fast percussion decay time", "s", 0, 10, 0.1 },
        { "osc.perc.slow", CFG_DOUBLE, "4.0", "Slow percussion decay time", "s", 0, 10, 0.1 },
        { "osc.perc.normal", CFG_DECIBEL, "1.0", "Percussion starting gain of the envelope for normal volume.", "dB",
          0, 1, 2 },
        { "osc.perc.soft", CFG_DECIBEL, "0.5012", "Percussion starting gain of the envelope for soft volume.", "dB",
          0, 0.89125, 2 },
        { "osc.perc.gain", CFG_DOUBLE, "11.0",
          "Basic volume of the percussion signal, applies to both normal and soft", "", 0, 22, 0.5 },
        { "osc.perc.bus.a", CFG_INT, "3", "range [0..8]", "", 0, 0, 0 },
        { "osc.perc.bus.b", CFG_INT, "4", "range [0..8]", "", 0, 0, 0 },
        { "osc.perc.bus.trig", CFG_INT, "8", "range [-1..8]", "", 0, 0, 0 },
        { "osc.eq.macro", CFG_TEXT, "\"chspline\"", "one of \"chspline\", \"peak24\", \"peak46\"", "", 0, 0, 0 },
        { "osc.eq.p1y", CFG_DOUBLE, "1.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.r1y", CFG_DOUBLE, "0.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.p4y", CFG_DOUBLE, "1.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eq.r4y", CFG_DOUBLE, "0.0", "EQ spline parameter", "", 0, 0, 0 },
        { "osc.eqv.ceiling", CFG_DOUBLE, "1.0", "Normalize EQ parameters.", "", 0, 0, 0 },
        { "osc.eqv.<oscnum>", CFG_DOUBLE, "-",
          "oscnum=[0..127], value: [0..osc.eqv.ceiling]; default values are calculated depending on selected "
          "osc.eq.macro and tone-generator-model.",
          "", 0, 0, 0 },
        { "osc.harmonic.<h>", CFG_DOUBLE, "-", "specify level of given harmonic number.", "", 0, 0, 0 },
        { "osc.harmonic.w<w>.f<h>", CFG_DOUBLE, "-", "w: number of wheel [0..91], h: harmonic number", "", 0, 0,
          0 },
        { "osc.terminal.t<t>.w<w>", CFG_DOUBLE, "-", "t,w: wheel-number [0..91]", "", 0, 0, 0 },
        { "osc.taper.k<key>.b<bus>.t<wheel>", CFG_DOUBLE, "-",
          "customize tapering model. Specify level of [key, drawbar, tonewheel].", "", 0, 0, 0 },
        { "osc.crosstalk.k<key>", CFG_TEXT, "-", "value colon-separated: \"<int:bus>:<int:wheel>:<double:level>\"",
          "", 0, 0, 0 },
        { "osc.compartment-crosstalk", CFG_DECIBEL, "0.01",
          "Crosstalk between tonewheels in the same compartment. The value refers to the amount of rogue signal "
          "picked up.",
          "dB", 0, 0.5, 2 },
        { "osc.transformer-crosstalk", CFG_DECIBEL, "0", "Crosstalk between transformers on the top of the tg.",
          "dB", 0, 0.5, 2 },
        { "osc.terminalstrip-crosstalk", CFG_DECIBEL, "0.01", "Crosstalk between connection on the terminal strip.",
          "dB", 0, 0.5, 2 },
        { "osc.wiring-crosstalk", CFG_DECIBEL, "0.01", "Throttle on the crosstalk distribution model for wiring",
          "dB", 0, 0.5, 2 },
        { "osc.contribution-floor", CFG_DECIBEL, "0.0000158",
          "Signals weaker than this are not put on the contribution list", "dB", 0, 0.001, 2 },
        { "osc.contribution-min", CFG_DECIBEL, "0", "If non-zero, contributing signals have at least this level",
          "dB", 0, 0.001, 2 },
        { "osc.attack.click.level", CFG_DOUBLE, "0.5",
          "Amount of random attenuation applied to a closing bus-oscillator connection.", "%", 0, 1, 0.02 },
        { "osc.attack.click.maxlength", CFG_DOUBLE, "0.6250",
          "The maximum length of a key-click noise burst, 100% corresponds to 128 audio-samples", "%", 0, 1,
          0.025 },
        { "osc.attack.click.minlength", CFG_DOUBLE, "0.1250",
          "The minimum length of a key-click noise burst, 100% corresponds to 128 audio-samples", "%", 0, 1,
          0.025 },
        { "osc.release.click.level", CFG_DOUBLE, "0.25",
          "Amount of random attenuation applied to an opening bus-oscillator", "%", 0, 1, 0.02 },
        { "osc.release.model", CFG_TEXT, "\"linear\"",
          "Model applied during key-release, one of \"click\", \"cosine\", \"linear\", \"shelf\" ", "", 0, 3, 1 },
        { "osc.attack.model", CFG_TEXT, "\"click\"",
          "Model applied during key-attack; one of \"click\", \"cosine\", \"linear\", \"shelf\" ", "", 0, 3, 1 },
        DOC_SENTINEL,
    };
    return doc;
}
