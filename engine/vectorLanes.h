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
