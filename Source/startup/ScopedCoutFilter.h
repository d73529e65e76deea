// Puts a ConditionalStreamBuf in front of a stream's buffer for the object's
// lifetime and gives the stream its old buffer back when destroyed. Installing
// turns the log switch off. Make and destroy it while nothing else writes to
// the stream.
#pragma once

#include "ConditionalStreamBuf.h"

#include <juce_core/juce_core.h>

#include <iostream>

class ScopedCoutFilter {
public:
    explicit ScopedCoutFilter(std::ostream& stream = std::cout);
    ~ScopedCoutFilter();

private:
    std::ostream& stream;
    std::streambuf* savedBuffer;
    ConditionalStreamBuf filter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ScopedCoutFilter)
};
