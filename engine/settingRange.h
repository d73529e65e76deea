// A setting's range, kept in one place and read by its configuration key
// (which refuses values outside it), its direct setter (which clamps into it)
// and its documentation row. Bounds are doubles, as the keys compare them.
#pragma once

struct setting_range {
    double min, max;
};

// NaN is taken as the lower bound, so no NaN reaches a module.
constexpr float clampToRange(float v, setting_range r)
{
    const float lo = static_cast<float>(r.min);
    const float hi = static_cast<float>(r.max);
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}
