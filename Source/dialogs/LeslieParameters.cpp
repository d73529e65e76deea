/*
 * Describes each parameter once, in a table whose row number is the enumerator's value, and cuts
 * that table into the groups used for files and display. The functions look up a parameter's row
 * to clamp a value, test it or bring it to its type's precision. They do not check the index, so
 * callers must stay within the table.
 */
#include "LeslieParameters.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace LeslieParameters {

// Rows must follow the Index enumerators: row 16 is hornRpmSlow. A missing row would still
// compile, leaving a zero-filled last entry with null names. Initial values need not be multiples
// of the step, as 811.9695 with step 0.1 shows.
const std::array<Parameter, numParameters> parameters { {
    { "hornFilterA", "type", "Filter A Type:", 0, 8, 1, 0, true },
    { "hornFilterA", "frequency", "Frequency A (Hz):", 20, 20000, 1, 4500, false },
    { "hornFilterA", "q", "Q A:", 0.1, 10, 0.01, 2.7456, false },
    { "hornFilterA", "gain", "Gain A (dB):", -60, 20, 0.1, -30, false },
    { "hornFilterB", "type", "Filter B Type:", 0, 8, 1, 7, true },
    { "hornFilterB", "frequency", "Frequency B (Hz):", 20, 2000, 1, 300, false },
    { "hornFilterB", "q", "Q B:", 0.1, 10, 0.01, 1.0, false },
    { "hornFilterB", "gain", "Gain B (dB):", -60, 20, 0.1, -30, false },
    { "drumFilter", "type", "Filter Type:", 0, 8, 1, 8, true },
    { "drumFilter", "frequency", "Frequency (Hz):", 20, 2000, 0.1, 811.9695, false },
    { "drumFilter", "q", "Q:", 0.1, 10, 0.01, 1.6016, false },
    { "drumFilter", "gain", "Gain (dB):", -60, 20, 0.1, -38.9291, false },
    { "hornComb", "feedbackA", "Comb A Feedback:", -1, 1, 0.01, -0.55, false },
    { "hornComb", "delayA", "Comb A Delay (ms):", 1, 200, 1, 38, true },
    { "hornComb", "feedbackB", "Comb B Feedback:", -1, 1, 0.01, -0.3508, false },
    { "hornComb", "delayB", "Comb B Delay (ms):", 1, 200, 1, 120, true },
    { "speed", "hornRpmSlow", "Horn RPM Slow:", 5, 200, 0.1, 40.32, false },
    { "speed", "hornRpmFast", "Horn RPM Fast:", 100, 900, 0.1, 423.36, false },
    { "speed", "drumRpmSlow", "Drum RPM Slow:", 5, 100, 0.1, 36.0, false },
    { "speed", "drumRpmFast", "Drum RPM Fast:", 60, 600, 0.1, 357.3, false },
    { "speed", "hornAcceleration", "Horn Acceleration:", 0.05, 2, 0.01, 0.161, false },
    { "speed", "hornDeceleration", "Horn Deceleration:", 0.05, 2, 0.01, 0.321, false },
    { "speed", "drumAcceleration", "Drum Acceleration:", 0.5, 10, 0.01, 4.127, false },
    { "speed", "drumDeceleration", "Drum Deceleration:", 0.5, 10, 0.01, 1.371, false },
    { "spatial", "hornRadius", "Horn Radius (cm):", 5, 50, 0.1, 17.0, false },
    { "spatial", "drumRadius", "Drum Radius (cm):", 5, 50, 0.1, 22.0, false },
    { "spatial", "hornLevel", "Horn Level:", 0, 1, 0.01, 0.7, false },
    { "spatial", "hornLeak", "Horn Leak:", 0, 1, 0.01, 0.15, false },
    { "spatial", "drumMicWidth", "Drum Mic Width:", 0, 1, 0.01, 0.5, false },
    { "spatial", "hornMicWidth", "Horn Mic Width:", 0, 1, 0.01, 0.5, false },
} };

// Each run begins where the one before ends, 4 + 4 + 4 + 4 + 8 + 6 = 30, so walking the groups
// visits each parameter once. The key must match the group name in the rows it covers.
const std::array<Group, 6> groups { {
    { "hornFilterA", "Horn Filter A", hornFilterAType, 4 },
    { "hornFilterB", "Horn Filter B", hornFilterBType, 4 },
    { "drumFilter", "Drum Filter", drumFilterType, 4 },
    { "hornComb", "Horn Comb Filters", hornCombAFeedback, 4 },
    { "speed", "Speed & Acceleration", hornRpmSlow, 8 },
    { "spatial", "Spatial Parameters", hornRadius, 6 },
} };

double clampToRange(int index, double value)
{
    const auto& p = parameters[static_cast<size_t>(index)];
    // NaN compares false with everything and would pass both bounds, hence its own test.
    if (std::isnan(value) || value < p.minimum)
        return p.minimum;
    return value > p.maximum ? p.maximum : value;
}

bool isInRange(int index, double value)
{
    const auto& p = parameters[static_cast<size_t>(index)];
    // Both bounds count as inside, so a result of clampToRange passes.
    return std::isfinite(value) && value >= p.minimum && value <= p.maximum;
}

double toStoredPrecision(int index, double value)
{
    if (parameters[static_cast<size_t>(index)].isInteger) {
        // NaN would slip through the comparisons below and reach a later cast to int, which is
        // undefined for it.
        if (std::isnan(value))
            return 0;
        // Limits first, then cuts toward zero: 38.9 gives 38, -1.5 gives -1, and 3e9 gives
        // 2147483647. Infinities end at the int limits as well.
        return std::trunc(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
    }
    // A finite double beyond float's range has no float (converting it is
    // undefined); it becomes the infinity it rounds to.
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX)
        return value > 0 ? INFINITY : -INFINITY;
    // The trip through float drops the extra digits, so 40.32 comes back as about 40.3199997. NaN
    // and infinities pass through.
    return static_cast<double>(static_cast<float>(value));
}

} // namespace LeslieParameters
