/*
 * Turns two path macros from the build into juce::File values.
 */
#include "TestPaths.h"

juce::File artefactsFolder() { return juce::File(CORVANTHE_ARTEFACTS); }

juce::File shippedLanguagesFolder() { return juce::File(CORVANTHE_LANGUAGES_DIR); }
