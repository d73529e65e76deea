// A stream buffer in front of another that passes text on only while the
// console-log switch is on; while off, text is dropped and reported as
// written, so the stream stays good. It keeps no buffer of its own, so every
// character is judged by the switch as it is written, and it adds no lock:
// the target's own locking serves concurrent writers.
#pragma once

#include <juce_core/juce_core.h>

#include <streambuf>

class ConditionalStreamBuf final : public std::streambuf {
public:
    // The target is not owned.
    explicit ConditionalStreamBuf(std::streambuf* target) : wrappedBuffer(target) {}

    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;
    // A flush while on reaches the target, so flushed lines are not left in
    // a buffer when the process dies.
    int sync() override;

private:
    static bool isOn();

    std::streambuf* wrappedBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConditionalStreamBuf)
};
