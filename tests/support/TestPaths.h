// Folders of this build that tests use: the artefacts a reviewer may look at
// and the language files the program ships. Only TestPaths.cpp is given
// them, so every other test file compiles the same in any build folder and
// hits the compiler cache of another clone.
#pragma once

#include <juce_core/juce_core.h>

juce::File artefactsFolder();
juce::File shippedLanguagesFolder();
