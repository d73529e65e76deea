// Whether the render may use the processor's wide vectors (AVX2, eight
// floats) beside the four-float lanes every x86-64 build has. Both forms
// give the same samples; the wide one is faster where it exists. Found at
// start-up; a test may clear it to run the four-float form.
#pragma once

inline bool processorHasWideLanes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

inline bool wideLanes = processorHasWideLanes();

// Whether the wide form may read its tables through 512-bit permutes
// (AVX-512) when the eight lanes' entries lie close together, as they do
// while a rotor turns slowly enough. Same samples again; a test may clear it.
inline bool processorHasTableWindows()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
           __builtin_cpu_supports("avx512dq") != 0;
}

inline bool tableWindows = processorHasTableWindows();
