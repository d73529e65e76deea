// Feeds arbitrary bytes to the reader of recorded performances (Standard
// MIDI Files). Whatever a file holds, what is read is whole channel messages
// in time order within what a file can hold, with no note struck again while
// it sounds; saving it and reading it back once more changes nothing, the
// received messages and what they moved included.
#include "MidiRecorder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkRecording(const std::vector<MidiEventWithTime>& events)
{
    double last = 0.0;
    bool sounding[16][128] = {};
    for (const auto& e : events) {
        const auto& m = e.message;
        check(m.getChannel() >= 1 && m.getChannel() <= 16);
        check(std::isfinite(e.seconds) && e.seconds >= last && e.seconds <= MidiRecorder::maxSeconds);
        last = e.seconds;
        if (m.isNoteOnOrOff()) {
            check(m.getNoteNumber() >= 0 && m.getNoteNumber() < 128);
            bool& s = sounding[m.getChannel() - 1][m.getNoteNumber()];
            check(!(m.isNoteOn() && s));
            s = m.isNoteOn();
        }
    }
}

std::vector<MidiEventWithTime> savedAndRead(const std::vector<MidiEventWithTime>& events)
{
    const auto bytes = MidiRecorder::writeMidiFile(events);
    check(bytes.has_value());
    std::vector<MidiEventWithTime> back;
    check(MidiRecorder::readMidiFile(*bytes, back).wasOk());
    checkRecording(back);
    return back;
}

bool same(const MidiEventWithTime& a, const MidiEventWithTime& b)
{
    return a.message.getRawDataSize() == b.message.getRawDataSize()
           && std::memcmp(a.message.getRawData(), b.message.getRawData(), (size_t) a.message.getRawDataSize()) == 0
           && std::abs(a.seconds - b.seconds) < 1e-9 && a.received == b.received
           && a.moved.has_value() == b.moved.has_value()
           && (!a.moved || (a.moved->elementId == b.moved->elementId && a.moved->value == b.moved->value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<MidiEventWithTime> read;
    if (MidiRecorder::readMidiFile(juce::MemoryBlock(data, size), read).failed())
        return 0;
    checkRecording(read);
    if (read.empty()) {
        check(!MidiRecorder::writeMidiFile(read).has_value());
        return 0;
    }
    // The first save rounds times to the file's ticks (which may bring a
    // note's strikes to one moment); from then on it is exact.
    const auto once = savedAndRead(read);
    const auto twice = savedAndRead(once);
    check(twice.size() == once.size());
    for (size_t i = 0; i < once.size(); ++i)
        check(same(once[i], twice[i]));
    return 0;
}
