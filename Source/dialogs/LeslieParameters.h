// The thirty rotary-speaker parameters, in the one order the controller, the
// preset files and the settings dialog share. Only the rotor speeds and their
// ramp times reach the engine; the rest are edited, kept and saved.
#pragma once

#include <array>

namespace LeslieParameters {

enum Index : int {
    hornFilterAType, hornFilterAFrequency, hornFilterAQ, hornFilterAGain,
    hornFilterBType, hornFilterBFrequency, hornFilterBQ, hornFilterBGain,
    drumFilterType, drumFilterFrequency, drumFilterQ, drumFilterGain,
    hornCombAFeedback, hornCombADelay, hornCombBFeedback, hornCombBDelay,
    hornRpmSlow, hornRpmFast, drumRpmSlow, drumRpmFast,
    hornAcceleration, hornDeceleration, drumAcceleration, drumDeceleration,
    hornRadius, drumRadius, hornLevel, hornLeak, drumMicWidth, hornMicWidth,
    numParameters
};

struct Parameter {
    const char* group;  // the .les file's group object
    const char* key;    // the member within it
    const char* label;  // the settings dialog's label
    double minimum, maximum, step;
    double initial;     // a new preset's value, and what the dialog's Reset restores
    bool isInteger;     // filter types (0 low-pass ... 8 high shelf) and comb delays
};

extern const std::array<Parameter, numParameters> parameters;

// The settings dialog's groups, each a run of consecutive parameters that
// shares one file group.
struct Group {
    const char* key;
    const char* title;
    int first, count;
};
extern const std::array<Group, 6> groups;

using Values = std::array<double, numParameters>;

// The rotor speeds and times, which the engine hears.
inline bool reachesEngine(int index) { return index >= hornRpmSlow && index <= drumDeceleration; }

// Within the range; NaN becomes the minimum, infinities the nearer bound.
double clampToRange(int index, double value);
bool isInRange(int index, double value);  // false for NaN and infinities

// As the parameter's type holds it: an integer truncated (saturating), a
// float rounded to float precision.
double toStoredPrecision(int index, double value);

} // namespace LeslieParameters
