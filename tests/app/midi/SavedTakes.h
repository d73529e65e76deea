// Where the recorder's console tests save their takes: the folder the
// saved-takes check names, for it to read them again, else the test's own.
#pragma once

#include "TempFiles.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

inline juce::File takeFile(const TempDir& dir, const char* name)
{
    if (const char* folder = std::getenv("CORVANTHE_SAVED_TAKES"))
        return juce::File(folder).getChildFile(name);
    return juce::File(dir.file(name));
}
