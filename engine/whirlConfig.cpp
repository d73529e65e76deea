// The rotary speaker's configuration keys and their documentation rows.
// The claimer only stores values; the build, the speed computation or the
// next render call make them audible.
#include "whirl.h"

#include "cfgParser.h"
#include "eqcomp.h"
#include "whirlInternal.h"

#include <cfloat>

namespace {

// Ranges of keys that have no direct setter; each is read by its claimer and
// its documentation row.
constexpr setting_range radiusRange { 9, 50 };  // cm
// Shared by the horn level, the horn leak and both brake positions, so a change here affects all
// of them.
constexpr setting_range unitRange { 0, 1 };
constexpr setting_range micDistanceRange { 9, 100 };  // cm
// Signed, since the horn can sit on either side of the centre; 0 means no offset.
constexpr setting_range hornOffsetRange { -20, 20 };  // cm
// The upper end matches the divisor 180 in whirlConfig, which keeps the derived factor between 0
// and 1.
constexpr setting_range micAngleRange { 0, 180 };  // degrees

// A real stored in a float field: refused when it does not fit a float.
int getFloat(const char* key, const configfile_context* c, float* out)
{
    // The lower bound is -FLT_MAX because FLT_MIN is the smallest positive normal float, not the
    // most negative one.
    return getConfigParameter_fr(key, c, out, -FLT_MAX, FLT_MAX);
}

// A real stored in a float field, refused outside the range.
int getFloatInRange(const char* key, const configfile_context* c, float* out, setting_range range)
{
    // Read as a double and narrowed only after the range check. It has no value until the parser
    // returns 1, so nothing may use it before that test, and *out keeps its earlier setting on any
    // other result.
    double d;
    const int rv = getConfigParameter_dr(key, c, &d, range.min, range.max);
    if (rv == 1)
        *out = static_cast<float>(d);
    return rv;
}

} // namespace

// Handles one key per call by trying the known names in turn. The first parser call that returns 1
// has stored the value and ends the search; any other result moves on to the next name. Values
// derived from these settings, such as leakGain and the distance tables, are not updated here, so
// initWhirl has to run afterwards.
int whirlConfig(whirl_module* w, const configfile_context* c)
{
    // Ranges are those of the documentation rows, so that no value can push
    // a sound path beyond its delay ring or the rotors out of control; the
    // rotors' ranges are shared with their direct setters.
    if (getFloatInRange("whirl.horn.slowrpm", c, &w->hornSlowRpm, hornSlowRpmRange) == 1)
        return 1;
    if (getFloatInRange("whirl.horn.fastrpm", c, &w->hornFastRpm, hornFastRpmRange) == 1)
        return 1;
    // A time constant in seconds, not a rate: a larger number makes the horn take longer to reach
    // its new speed.
    if (getFloatInRange("whirl.horn.acceleration", c, &w->hornAccelerationS, hornSpeedChangeRange) == 1)
        return 1;
    if (getFloatInRange("whirl.horn.deceleration", c, &w->hornDecelerationS, hornSpeedChangeRange) == 1)
        return 1;
    if (getFloatInRange("whirl.drum.slowrpm", c, &w->drumSlowRpm, drumSlowRpmRange) == 1)
        return 1;
    if (getFloatInRange("whirl.drum.fastrpm", c, &w->drumFastRpm, drumFastRpmRange) == 1)
        return 1;
    // The drum has a speed change range of its own, separate from the horn's.
    if (getFloatInRange("whirl.drum.acceleration", c, &w->drumAccelerationS, drumSpeedChangeRange) == 1)
        return 1;
    if (getFloatInRange("whirl.drum.deceleration", c, &w->drumDecelerationS, drumSpeedChangeRange) == 1)
        return 1;
    // The radius enters both the distance table and the path delays in computeOffsets, so widening
    // its range lengthens the delays in two ways.
    if (getFloatInRange("whirl.horn.radius", c, &w->hornRadiusCm, radiusRange) == 1)
        return 1;
    if (getFloatInRange("whirl.drum.radius", c, &w->drumRadiusCm, radiusRange) == 1)
        return 1;
    // A linear factor from 0 to 1, not a number of decibels, although its documentation row is of
    // the decibel type.
    if (getFloatInRange("whirl.horn.level", c, &w->hornLevel, unitRange) == 1)
        return 1;
    // Stored by itself; initWhirl multiplies it by the horn level, so the order of the two keys
    // does not matter.
    if (getFloatInRange("whirl.horn.leak", c, &w->hornLeak, unitRange) == 1)
        return 1;

    // Receives the width before it is handed to a setter, and holds a value only after getFloat
    // has returned 1.
    float f;
    // The widths go through their setters instead of straight into a field. getFloat checks only
    // that the number fits a float; -1 to 1 is the range given in the documentation row.
    if (getFloat("whirl.drum.width", c, &f) == 1) {
        fsetDrumMicWidth(w, f);
        return 1;
    }
    if (getFloat("whirl.horn.width", c, &f) == 1) {
        fsetHornMicWidth(w, f);
        return 1;
    }

    if (getFloatInRange("whirl.mic.distance", c, &w->micDistanceCm, micDistanceRange) == 1)
        return 1;
    // The x offset is added to the forward distances and subtracted from the backward ones.
    if (getFloatInRange("whirl.horn.offset.x", c, &w->hornOffsetXCm, hornOffsetRange) == 1)
        return 1;
    // The z offset shifts the horn sideways, so it changes the distance differently at each angle.
    if (getFloatInRange("whirl.horn.offset.z", c, &w->hornOffsetZCm, hornOffsetRange) == 1)
        return 1;

    // Scratch values for keys whose field has another type or needs a conversion. Both are unset
    // until a parser call returns 1.
    int i;
    double d;
    // The drum's type field is an int, so the parser can write to it directly. Types count from 0
    // and both bounds are inclusive, hence the - 1.
    if (getConfigParameter_ir("whirl.drum.filter.type", c, &w->drumFilterType, 0, numFilterTypes - 1) == 1)
        return 1;
    // The drum's Q, frequency and gain are stored without a range check, because validity also
    // depends on the sample rate. buildSection tests the settings together and uses the default
    // filter when they do not pass.
    if (getConfigParameter_d("whirl.drum.filter.q", c, &w->drumFilterQ) == 1)
        return 1;
    if (getConfigParameter_d("whirl.drum.filter.hz", c, &w->drumFilterHz) == 1)
        return 1;
    if (getConfigParameter_d("whirl.drum.filter.gain", c, &w->drumFilterGainDb) == 1)
        return 1;

    // The horn's type fields are floats, so the integer is parsed into i and converted. Passing
    // the field itself would not match the integer parser.
    if (getConfigParameter_ir("whirl.horn.filter.a.type", c, &i, 0, numFilterTypes - 1) == 1) {
        w->hornFilterAType = static_cast<float>(i);
        return 1;
    }
    // Only the fit to a float is checked here; as with the drum, the build decides whether the
    // whole filter is usable.
    if (getFloat("whirl.horn.filter.a.hz", c, &w->hornFilterAHz) == 1)
        return 1;
    if (getFloat("whirl.horn.filter.a.q", c, &w->hornFilterAQ) == 1)
        return 1;
    if (getFloat("whirl.horn.filter.a.gain", c, &w->hornFilterAGainDb) == 1)
        return 1;
    // Parsed like filter A's type, with i reused. That is harmless because each use returns at
    // once after storing.
    if (getConfigParameter_ir("whirl.horn.filter.b.type", c, &i, 0, numFilterTypes - 1) == 1) {
        w->hornFilterBType = static_cast<float>(i);
        return 1;
    }
    if (getFloat("whirl.horn.filter.b.hz", c, &w->hornFilterBHz) == 1)
        return 1;
    if (getFloat("whirl.horn.filter.b.q", c, &w->hornFilterBQ) == 1)
        return 1;
    if (getFloat("whirl.horn.filter.b.gain", c, &w->hornFilterBGainDb) == 1)
        return 1;

    // The comb feedbacks and delays are stored as read, with no range applied at this point.
    if (getFloat("whirl.horn.comb.a.feedback", c, &w->combAFeedback) == 1)
        return 1;
    if (getConfigParameter_i("whirl.horn.comb.a.delay", c, &w->combADelay) == 1)
        return 1;
    if (getFloat("whirl.horn.comb.b.feedback", c, &w->combBFeedback) == 1)
        return 1;
    if (getConfigParameter_i("whirl.horn.comb.b.delay", c, &w->combBDelay) == 1)
        return 1;

    // Every integer is accepted and wrapped into 0 to 2: 4 becomes 1 and -1 becomes 2. A plain %
    // would leave -1 negative.
    if (getConfigParameter_i("whirl.speed-preset", c, &i) == 1) {
        w->preset = nonNegativeRemainder(i, 3);
        return 1;
    }
    if (getConfigParameter_ir("whirl.bypass", c, &w->bypass, 0, 1) == 1)
        return 1;
    // Turns the angle into a factor that falls as the angle grows: 0 degrees gives 1, 90 gives 0.5
    // and 180, the documented default, gives 0.
    if (getConfigParameter_dr("whirl.horn.mic.angle", c, &d, micAngleRange.min, micAngleRange.max) == 1) {
        w->hornMicAngleFactor = 1.0 - d / 180.0;
        return 1;
    }
    // This field is a double, so the parser writes to it directly, without the float helper.
    if (getConfigParameter_dr("whirl.horn.brakepos", c, &w->hornBrakePos, unitRange.min, unitRange.max) == 1)
        return 1;
    if (getConfigParameter_dr("whirl.drum.brakepos", c, &w->drumBrakePos, unitRange.min, unitRange.max) == 1)
        return 1;
    // Old spellings of the two keys above.
    if (getConfigParameter_dr("whirl.horn.breakpos", c, &w->hornBrakePos, unitRange.min, unitRange.max) == 1)
        return 1;
    // Writes the same field as the newer spelling, so if a configuration holds both, the one read
    // last wins.
    if (getConfigParameter_dr("whirl.drum.breakpos", c, &w->drumBrakePos, unitRange.min, unitRange.max) == 1)
        return 1;
    // Reached when no call returned 1, so the caller learns only that nothing was stored.
    return 0;
}

// Each row holds the key, its type, the default as text, a description, the unit, and the minimum,
// maximum and step. The defaults here are only text: the filter rows repeat the constants in
// whirlInternal.h, so change both together. The level and leak rows are marked as decibels but
// give linear factors; 0.7 is about -3.1 dB.
static const config_doc_row doc[] = {
    { "whirl.bypass", CFG_INT, "0", "If set to 1, completely bypass the leslie emulation", "", 0, 1, 1 },
    { "whirl.speed-preset", CFG_INT, "0", "", "", 0, 0, 0 },
    { "whirl.horn.slowrpm", CFG_DOUBLE, "40.32", "Target RPM for slow (aka choral) horn speed", "RPM", hornSlowRpmRange.min, hornSlowRpmRange.max, 0.5 },
    { "whirl.horn.fastrpm", CFG_DOUBLE, "423.36", "Target RPM for fast (aka tremolo) horn speed", "RPM", hornFastRpmRange.min, hornFastRpmRange.max, 2.5 },
    { "whirl.horn.acceleration", CFG_DOUBLE, "0.161", "Time required to accelerate the horn (exponential time constant)", "s", hornSpeedChangeRange.min, hornSpeedChangeRange.max, 0.05 },
    { "whirl.horn.deceleration", CFG_DOUBLE, "0.321", "Time required to decelerate the horn (exponential time constant)", "s", hornSpeedChangeRange.min, hornSpeedChangeRange.max, 0.05 },
    { "whirl.horn.brakepos", CFG_DOUBLE, "0", "Horn stop position. Clockwise position where to stop. (0: free-stop, 1.0:front-center)", "deg", unitRange.min, unitRange.max, 0.025 },
    { "whirl.drum.slowrpm", CFG_DOUBLE, "36.0", "Target RPM for slow (aka choral) drum speed.", "RPM", drumSlowRpmRange.min, drumSlowRpmRange.max, 0.5 },
    { "whirl.drum.fastrpm", CFG_DOUBLE, "357.3", "Target RPM for fast (aka tremolo) drum speed.", "RPM", drumFastRpmRange.min, drumFastRpmRange.max, 2.5 },
    { "whirl.drum.acceleration", CFG_DOUBLE, "4.127", "Time required to accelerate the drum (exponential time constant)", "s", drumSpeedChangeRange.min, drumSpeedChangeRange.max, 0.1 },
    { "whirl.drum.deceleration", CFG_DOUBLE, "1.371", "Time required to decelerate the drum (exponential time constant)", "s", drumSpeedChangeRange.min, drumSpeedChangeRange.max, 0.1 },
    { "whirl.drum.brakepos", CFG_DOUBLE, "0", "Drum stop position. Clockwise position where to stop. (0: free-stop, 1.0:front-center)", "deg", unitRange.min, unitRange.max, 0.025 },
    { "whirl.drum.width", CFG_DOUBLE, "0", "Drum stereo width (LV2 only) (-1: left mic, 0: stereo, 1: right mic)", "", -1, 1, 0.05 },
    { "whirl.horn.width", CFG_DOUBLE, "0", "Horn stereo width (LV2 only) (-1: left mic, 0: stereo, 1: right mic)", "", -1, 1, 0.05 },
    { "whirl.horn.radius", CFG_DOUBLE, "19.2", "Horn radius in centimeter", "cm", radiusRange.min, radiusRange.max, 0.5 },
    { "whirl.drum.radius", CFG_DOUBLE, "22.0", "Drum radius in centimeter", "cm", radiusRange.min, radiusRange.max, 0.5 },
    { "whirl.mic.distance", CFG_DOUBLE, "42.0", "Distance from mic to origin in centimeters", "cm", micDistanceRange.min, micDistanceRange.max, 1 },
    { "whirl.horn.mic.angle", CFG_DOUBLE, "180.0", "Horn Stereo Mic angle", "deg", micAngleRange.min, micAngleRange.max, 0.5 },
    { "whirl.horn.offset.z", CFG_DOUBLE, "0.0", "Offset of horn perpendicular to mic to front, in centimeters", "cm", hornOffsetRange.min, hornOffsetRange.max, 1 },
    { "whirl.horn.offset.x", CFG_DOUBLE, "0.0", "Offset of horn towards left mic, in centimeters", "cm", hornOffsetRange.min, hornOffsetRange.max, 1 },
    { "whirl.horn.level", CFG_DECIBEL, "0.7", "Horn wet-signal volume", "dB", unitRange.min, unitRange.max, 2 },
    { "whirl.horn.leak", CFG_DECIBEL, "0.15", "Horn dry-signal signal leakage", "dB", unitRange.min, unitRange.max, 2 },
    { "whirl.drum.filter.type", CFG_INT, "8", "This filter separates the signal to be sent to the drum-speaker. It should be a high-shelf filter with negative gain. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
    { "whirl.drum.filter.q", CFG_DOUBLE, "1.6016", "Filter Quality, bandwidth", "", 0.1, 6, 0.1 },
    { "whirl.drum.filter.hz", CFG_DOUBLE, "811.9695", "Filter frequency.", "Hz", 20, 8000, 5 },
    { "whirl.drum.filter.gain", CFG_DOUBLE, "-38.9291", "Filter gain", "dB", -48, 48, 1 },
    { "whirl.horn.filter.a.type", CFG_INT, "0", "This is the first of two filters to shape the signal to be sent to the horn-speaker; by default a low-pass filter with negative gain to cut off high frequencies. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
    { "whirl.horn.filter.a.hz", CFG_DOUBLE, "4500", "Filter frequency", "Hz", 20, 8000, 5 },
    { "whirl.horn.filter.a.q", CFG_DOUBLE, "2.7456", "Filter quality, bandwidth", "", 0.1, 6, 0.1 },
    { "whirl.horn.filter.a.gain", CFG_DOUBLE, "-30.0", "Filter gain", "dB", -48, 48, 1 },
    { "whirl.horn.filter.b.type", CFG_INT, "7", "This is the second of two filters to shape the signal to be sent to the horn-speaker; by default a low-shelf filter with negative gain to remove frequencies which are sent to the drum. Filter type: 0-8. see \"Filter types\" below.", "", 0, 8, 1 },
    { "whirl.horn.filter.b.hz", CFG_DOUBLE, "300.0", "Filter frequency", "Hz", 20, 8000, 5 },
    { "whirl.horn.filter.b.q", CFG_DOUBLE, "1.0", "Filter Quality, bandwidth", "", 0.1, 6, 0.1 },
    { "whirl.horn.filter.b.gain", CFG_DOUBLE, "-30.0", "Filter gain", "dB", -48, 48, 1 },
    DOC_SENTINEL,
};

// Hands out the static table itself, so the caller must not free it. No length is returned:
// readers stop at the sentinel row, which therefore has to remain last.
const config_doc_row* whirlDoc()
{
    return doc;
}
