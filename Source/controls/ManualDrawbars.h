// How many drawbars a manual has, in a header without JUCE, so that the
// remote's wire format, which the fuzzer builds alone, says it too.
#pragma once

// Either manual's; the pedal's three travel in a row of as many.
constexpr int manualDrawbars = 9;
