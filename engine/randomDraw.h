// Random numbers for key-click bursts, wave dither and random registrations.
// They come from the C library's generator, never seeded, so every run draws
// the same sequence; all draws pass through here so their order can be
// followed (and replaced by a scripted source in tests).
#pragma once

constexpr int randomDrawMax = 2147483647;  // the C library's RAND_MAX here

using random_source = int (*)();

int drawRandom();
// Replaces the source; null restores the C library's generator.
void setRandomSource(random_source source);
