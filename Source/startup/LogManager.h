// The process-wide console-log switch: while the standard-output filter is
// installed, text written to std::cout passes only while logsEnabled is on.
// Off at start. Atomic, so a writer on any thread reads it without a race.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

class LogManager {
public:
    static LogManager& getInstance();

    std::atomic<bool> logsEnabled { false };

private:
    LogManager() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LogManager)
};
