#include "MidiRecorder.h"

#include "common/FileStore.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// A note, controller, programme, pressure or pitch-bend message, whole and
// well formed: what a recording replays and what we write for others to read.
bool isChannelVoice(const juce::MidiMessage& m)
{
    const auto* bytes = m.getRawData();
    const int size = m.getRawDataSize();
    if (size < 1 || bytes[0] < 0x80 || bytes[0] >= 0xF0
        || size != juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]))
        return false;
    return std::all_of(bytes + 1, bytes + size, [](juce::uint8 b) { return b < 0x80; });
}

// Time order as a file's reader gives it: within one moment the note-offs
// first, so a note one track ends as another strikes it sounds on; the rest
// keeps its order.
void sortByTime(std::vector<MidiEventWithTime>& events)
{
    std::stable_sort(events.begin(), events.end(), [](const MidiEventWithTime& a, const MidiEventWithTime& b) {
        const auto rank = [](const MidiEventWithTime& e) { return e.message.isNoteOff() ? 0 : 1; };
        return a.seconds != b.seconds ? a.seconds < b.seconds : rank(a) < rank(b);
    });
}

// Over a list in that order: puts a note-off before every note struck again
// while it still sounds, among the note-offs of its moment, as JUCE's pair
// matching does but in one pass (JUCE's scans ahead from every note-on,
// which a long file makes quadratic). A note struck twice at one moment
// sounds once: no note-off can stay between the two.
std::vector<MidiEventWithTime> withMissingNoteOffs(std::vector<MidiEventWithTime> in)
{
    std::vector<MidiEventWithTime> out, others;
    out.reserve(in.size());
    std::array<std::bitset<128>, 16> sounding;
    std::array<std::array<double, 128>, 16> struckAt {};
    const auto flushOthers = [&] {
        std::move(others.begin(), others.end(), std::back_inserter(out));
        others.clear();
    };
    for (auto& e : in) {
        if (!others.empty() && others.back().seconds != e.seconds)
            flushOthers();
        const auto& m = e.message;
        if (m.isNoteOff()) {
            sounding[static_cast<size_t>(m.getChannel() - 1)].reset(static_cast<size_t>(m.getNoteNumber()));
            out.push_back(std::move(e));
            continue;
        }
        if (m.isNoteOn()) {
            const auto channel = static_cast<size_t>(m.getChannel() - 1);
            const auto note = static_cast<size_t>(m.getNoteNumber());
            if (sounding[channel][note]) {
                if (struckAt[channel][note] == e.seconds)
                    continue;
                out.push_back({ juce::MidiMessage::noteOff(m.getChannel(), m.getNoteNumber()), e.seconds });
            }
            sounding[channel].set(note);
            struckAt[channel][note] = e.seconds;
        }
        others.push_back(std::move(e));
    }
    flushOthers();
    return out;
}

// JUCE's reader checks that the chunks fill the file, but within a track it
// stops without a word at a delta time that never ends, cuts short an event
// longer than its track and reads past a missing status: the take would lose
// whatever follows. So each track chunk is walked here as the format lays it
// out; the reason a track cannot be read to its end, or nothing.
std::optional<juce::String> whyTrackIsCut(const juce::uint8* data, size_t size)
{
    size_t at = 0;
    const auto readLength = [&](size_t& value) {
        // At most four bytes, the largest the format allows.
        value = 0;
        for (int used = 0; used < 4 && at < size; ++used) {
            const auto byte = data[at++];
            value = (value << 7) | (byte & 0x7Fu);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    };
    const juce::String tooLong("an event is longer than its track");
    juce::uint8 runningStatus = 0;
    while (at < size) {
        size_t delta = 0;
        if (!readLength(delta))
            return juce::String("a delta time does not end");
        if (at >= size)
            return tooLong;
        juce::uint8 status = data[at];
        if (status >= 0x80) {
            ++at;
        } else if (runningStatus != 0) {
            status = runningStatus;  // the data bytes follow at once
        } else {
            return juce::String("an event has no status");
        }
        size_t length = 0;
        if (status == 0xFF) {
            if (at >= size)
                return tooLong;
            ++at;  // the meta event's type
            if (!readLength(length))
                return tooLong;
        } else if (status == 0xF0 || status == 0xF7) {
            if (!readLength(length))
                return tooLong;
        } else {
            length = static_cast<size_t>(juce::MidiMessage::getMessageLengthFromFirstByte(status) - 1);
            if (status < 0xF0)
                runningStatus = status;
        }
        if (length > size - at)
            return tooLong;
        at += length;
    }
    return std::nullopt;
}

// Every track chunk of a file JUCE has read, found as JUCE finds them.
std::optional<juce::String> whyFileIsCut(const juce::MemoryBlock& file)
{
    const auto* data = static_cast<const juce::uint8*>(file.getData());
    const size_t size = file.getSize();
    const auto tag = [&](size_t at, const char* name) { return at + 4 <= size && std::memcmp(data + at, name, 4) == 0; };
    size_t at = 0;
    // A RIFF wrapper puts the header a few words in.
    while (!tag(at, "MThd") && at < 36)
        at += 4;
    if (!tag(at, "MThd") || at + 14 > size)
        return std::nullopt;  // JUCE read it, so this cannot happen
    const int numTracks = juce::ByteOrder::bigEndianShort(data + at + 10);
    at += 14;
    for (int track = 0, trackNumber = 0; track < numTracks && at + 8 <= size; ++track) {
        const size_t chunkSize = juce::ByteOrder::bigEndianInt(data + at + 4);
        const bool isTrack = tag(at, "MTrk");
        at += 8;
        if (chunkSize > size - at)
            return std::nullopt;
        if (isTrack) {
            ++trackNumber;
            if (const auto why = whyTrackIsCut(data + at, chunkSize))
                return "track " + juce::String(trackNumber) + " cannot be read to its end: " + *why;
        }
        at += chunkSize;
    }
    return std::nullopt;
}

} // namespace

MidiRecorder::MidiRecorder(Clock c)
{
    setClock(std::move(c));
}

MidiRecorder::~MidiRecorder()
{
    const juce::ScopedLock sl(lock);
    stopRecording();
    stopPlayback();
}

void MidiRecorder::setClock(Clock c)
{
    const juce::ScopedLock sl(lock);
    clock = c ? std::move(c) : Clock([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; });
}

void MidiRecorder::startRecording()
{
    const juce::ScopedLock sl(lock);
    events.clear();
    recordStartTime = now();
    recording = true;
}

void MidiRecorder::stopRecording()
{
    const juce::ScopedLock sl(lock);
    recording = false;
}

void MidiRecorder::recordEvent(const juce::MidiMessage& message)
{
    const juce::ScopedLock sl(lock);
    if (recording)
        events.push_back({ message, now() - recordStartTime });
}

void MidiRecorder::startPlayback()
{
    const juce::ScopedLock sl(lock);
    if (events.empty())
        return;
    playbackIndex = 0;
    playbackStartTime = now();
    playing = true;
}

void MidiRecorder::stopPlayback()
{
    const juce::ScopedLock sl(lock);
    if (playing) {
        playing = false;
        playbackIndex = 0;
    }
}

void MidiRecorder::setTempo(float factor)
{
    const juce::ScopedLock sl(lock);
    // A non-finite factor keeps the current tempo.
    if (std::isfinite(factor))
        tempo = juce::jlimit(minTempo, maxTempo, factor);
}

float MidiRecorder::getTempo() const
{
    const juce::ScopedLock sl(lock);
    return tempo;
}

int MidiRecorder::getNumEvents() const
{
    const juce::ScopedLock sl(lock);
    return static_cast<int>(events.size());
}

double MidiRecorder::getDuration() const
{
    const juce::ScopedLock sl(lock);
    return events.empty() ? 0.0 : events.back().seconds;
}

std::vector<MidiEventWithTime> MidiRecorder::getEvents() const
{
    const juce::ScopedLock sl(lock);
    return events;
}

void MidiRecorder::clear()
{
    const juce::ScopedLock sl(lock);
    stopRecording();
    stopPlayback();
    events.clear();
}

void MidiRecorder::getPlaybackEvents(juce::MidiBuffer& buffer)
{
    const juce::ScopedLock sl(lock);
    if (!playing || events.empty())
        return;
    const double t = tempo * (now() - playbackStartTime);
    while (playbackIndex < events.size() && events[playbackIndex].seconds <= t)
        buffer.addEvent(events[playbackIndex++].message, 0);
    if (playbackIndex >= events.size()) {
        playing = false;
        playbackIndex = 0;
    }
}

double MidiRecorder::getPlaybackPosition() const
{
    const juce::ScopedLock sl(lock);
    if (events.empty() || !playing || events.back().seconds <= 0.0)
        return 0.0;
    return juce::jmin(1.0, tempo * (now() - playbackStartTime) / events.back().seconds);
}

std::optional<juce::MemoryBlock> MidiRecorder::writeMidiFile(const std::vector<MidiEventWithTime>& events)
{
    std::vector<MidiEventWithTime> kept;
    for (const auto& e : events) {
        if (!isChannelVoice(e.message))
            continue;
        if (!(e.seconds <= maxSeconds))
            return std::nullopt;
        // Times in ticks from here.
        kept.push_back({ e.message, std::round(juce::jmax(0.0, e.seconds) * ticksPerSecond) });
    }
    if (kept.empty())
        return std::nullopt;
    sortByTime(kept);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    // Placed at its tick: a message's own time stamp (a loaded file's tick,
    // say) would otherwise be added to it.
    for (const auto& e : withMissingNoteOffs(std::move(kept)))
        track.addEvent(juce::MidiMessage(e.message, e.seconds));
    track.sort();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(track);
    juce::MemoryOutputStream bytes;
    if (!midi.writeTo(bytes, 1))
        return std::nullopt;
    return bytes.getMemoryBlock();
}

juce::Result MidiRecorder::readMidiFile(const juce::MemoryBlock& data, std::vector<MidiEventWithTime>& out)
{
    juce::MemoryInputStream in(data, false);
    juce::MidiFile midi;
    if (!midi.readFrom(in, false))
        return juce::Result::fail("not a MIDI file");
    if (const auto why = whyFileIsCut(data))
        return juce::Result::fail(*why);
    const int division = midi.getTimeFormat();
    // Without ticks per quarter note there is nothing to count time by.
    if (division == 0)
        return juce::Result::fail("its time division is 0");
    if (division < 0)
        return juce::Result::fail("it counts time in SMPTE frames");

    std::vector<MidiEventWithTime> merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack(t))
            if (isChannelVoice(holder->message))
                merged.push_back({ holder->message, holder->message.getTimeStamp() / division / 2.0 });
    sortByTime(merged);
    if (!merged.empty() && !(merged.back().seconds <= maxSeconds))
        return juce::Result::fail("it lasts longer than a recording can");
    out = withMissingNoteOffs(std::move(merged));
    return juce::Result::ok();
}

juce::Result MidiRecorder::saveToFile(const juce::File& file)
{
    std::optional<juce::MemoryBlock> bytes;
    {
        const juce::ScopedLock sl(lock);
        if (events.empty())
            return juce::Result::fail("there is no recording to save");
        bytes = writeMidiFile(events);
    }
    if (!bytes)
        return juce::Result::fail(file.getFullPathName() + ": the recording cannot be written as a MIDI file");
    return FileStore::write(file, bytes->getData(), bytes->getSize());
}

juce::Result MidiRecorder::loadFromFile(const juce::File& file)
{
    const auto read = FileStore::read(file, FileStore::midiFileCap);
    if (!read.ok())
        return juce::Result::fail(read.error);
    std::vector<MidiEventWithTime> loaded;
    if (const auto parsed = readMidiFile(read.data, loaded); parsed.failed())
        return juce::Result::fail(file.getFullPathName() + ": " + parsed.getErrorMessage());
    const juce::ScopedLock sl(lock);
    events = std::move(loaded);
    return juce::Result::ok();
}
