#include "MidiRecorder.h"

#include "common/FileStore.h"
#include "common/Utf8.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

size_t channelIndex(const juce::MidiMessage& m) { return static_cast<size_t>(m.getChannel() - 1); }
size_t noteIndex(const juce::MidiMessage& m) { return static_cast<size_t>(m.getNoteNumber()); }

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

using Timed = std::vector<MidiEventWithTime>;

// The marker that goes before a received controller in a saved take: the
// manufacturer number kept for non-commercial use, a tag, the value as the
// four bytes of a float, big-endian, and the control's identifier in UTF-8.
// Other programs skip it as any sequencer-specific event.
constexpr juce::uint8 metaSequencerSpecific = 0x7F, metaTrackName = 0x03;
constexpr juce::uint8 markerMaker = 0x7D;
constexpr char markerTag[] = { 'm', 'o', 'v', 'e' };
constexpr size_t markerHead = 1 + sizeof(markerTag) + 4;

juce::MidiMessage moveMarker(const ReceivedMove& move, double tick)
{
    juce::MemoryOutputStream data;
    data.writeByte(static_cast<char>(markerMaker));
    data.write(markerTag, sizeof(markerTag));
    juce::uint32 bits = 0;
    static_assert(sizeof(bits) == sizeof(move.value));
    std::memcpy(&bits, &move.value, sizeof(bits));
    data.writeIntBigEndian(static_cast<int>(bits));
    data.write(move.elementId.toRawUTF8(), move.elementId.getNumBytesAsUTF8());

    juce::MemoryOutputStream meta;
    meta.writeByte(static_cast<char>(0xFF));
    meta.writeByte(static_cast<char>(metaSequencerSpecific));
    // The length as the format's variable-length number, most significant first.
    auto length = static_cast<juce::uint32>(data.getDataSize());
    juce::uint8 groups[5];
    int numGroups = 0;
    do {
        groups[numGroups++] = static_cast<juce::uint8>(length & 0x7F);
        length >>= 7;
    } while (length != 0);
    while (numGroups > 0) {
        --numGroups;
        meta.writeByte(static_cast<char>(groups[numGroups] | (numGroups > 0 ? 0x80 : 0)));
    }
    meta.write(data.getData(), data.getDataSize());
    return juce::MidiMessage(meta.getData(), static_cast<int>(meta.getDataSize()), tick);
}

// A marker's move, or nothing for another program's sequencer-specific event
// or one not whole.
std::optional<ReceivedMove> readMoveMarker(const juce::uint8* data, size_t size)
{
    if (size <= markerHead || data[0] != markerMaker || std::memcmp(data + 1, markerTag, sizeof(markerTag)) != 0)
        return std::nullopt;
    const juce::uint32 bits = juce::ByteOrder::bigEndianInt(data + 1 + sizeof(markerTag));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    // Only text names a control: JUCE would decode a broken sequence as it
    // guesses, and a zero byte would end the name early.
    const std::string_view name(reinterpret_cast<const char*>(data + markerHead), size - markerHead);
    if (!std::isfinite(value) || !Utf8::isValid(name) || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    const auto id = juce::String::fromUTF8(name.data(), static_cast<int>(name.size()));
    return ReceivedMove { id, juce::jlimit(0.0f, 1.0f, value) };
}

struct Track {
    juce::String name;
    Timed events;
};

// Merges lists, each in its own time order (a recording, or one track of a
// file), into one in time order. Within one moment the note-offs go first,
// so a note one track ends as another strikes it sounds on; but a note-off
// whose own note-on (its note's last in the same list) came at that very
// moment stays after it, so a note struck and released within one tick
// sounds and ends. The rest keeps its order, the lists theirs.
Timed mergeInTimeOrder(std::vector<Timed> lists)
{
    struct Ranked {
        MidiEventWithTime event;
        bool endsEarlierNote;
    };
    std::vector<Ranked> all;
    for (auto& list : lists) {
        std::array<std::array<std::optional<double>, 128>, 16> struckAt;
        for (auto& e : list) {
            const auto& m = e.message;
            bool endsEarlierNote = false;
            if (m.isNoteOn()) {
                struckAt[channelIndex(m)][noteIndex(m)] = e.seconds;
            } else if (m.isNoteOff()) {
                auto& struck = struckAt[channelIndex(m)][noteIndex(m)];
                endsEarlierNote = struck != e.seconds;
                struck.reset();
            }
            all.push_back({ std::move(e), endsEarlierNote });
        }
    }
    // Then the console's before the received, the order a saved take
    // reads back in whatever order its tracks come.
    std::stable_sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) {
        if (a.event.seconds != b.event.seconds)
            return a.event.seconds < b.event.seconds;
        if (a.endsEarlierNote != b.endsEarlierNote)
            return a.endsEarlierNote;
        return !a.event.received && b.event.received;
    });
    Timed merged;
    merged.reserve(all.size());
    for (auto& r : all)
        merged.push_back(std::move(r.event));
    return merged;
}

// Over a list in that order: puts a note-off before every note struck again
// while it still sounds, among the note-offs of its moment, as JUCE's pair
// matching does but in one pass (JUCE's scans ahead from every note-on,
// which a long file makes quadratic). A note struck twice at one moment
// sounds once: no note-off can stay between the two. A note-off of a note
// struck at its own moment stays after that note-on.
Timed withMissingNoteOffs(Timed in)
{
    Timed out, others;
    out.reserve(in.size());
    std::array<std::bitset<128>, 16> sounding, soundingReceived;
    std::array<std::array<double, 128>, 16> struckAt {};
    const auto flushOthers = [&] {
        std::move(others.begin(), others.end(), std::back_inserter(out));
        others.clear();
    };
    for (auto& e : in) {
        if (!others.empty() && others.back().seconds != e.seconds)
            flushOthers();
        const auto& m = e.message;
        if (!m.isNoteOnOrOff()) {
            others.push_back(std::move(e));
            continue;
        }
        const auto channel = channelIndex(m), note = noteIndex(m);
        const bool struckNow = sounding[channel][note] && struckAt[channel][note] == e.seconds;
        if (m.isNoteOff()) {
            sounding[channel].reset(note);
            (struckNow ? others : out).push_back(std::move(e));
            continue;
        }
        if (struckNow)
            continue;
        // The note-off goes in the track of the note it ends, so a reader
        // of each track on its own ends it too.
        if (sounding[channel][note])
            out.push_back({ juce::MidiMessage::noteOff(m.getChannel(), m.getNoteNumber()), e.seconds,
                            soundingReceived[channel][note] });
        sounding[channel].set(note);
        soundingReceived[channel].set(note, e.received);
        struckAt[channel][note] = e.seconds;
        others.push_back(std::move(e));
    }
    flushOthers();
    return out;
}

// JUCE's reader checks that the chunks fill the file, but within a track it
// stops without a word at a delta time that never ends, cuts short an event
// longer than its track and reads past a missing status: the take would lose
// whatever follows. It also puts every note-off of a tick before that tick's
// note-ons, so a note struck and released within one tick would sound on.
// So each track chunk is read here as the format lays it out, its messages
// in file order with their ticks, its name and the move of a marker put on
// the controller right after it; the reason it cannot be read to its end,
// or nothing.
std::optional<juce::String> readTrack(const juce::uint8* data, size_t size, Track& track)
{
    auto& events = track.events;
    std::optional<std::pair<double, ReceivedMove>> marked;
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
    double tick = 0.0;
    while (at < size) {
        size_t delta = 0;
        if (!readLength(delta))
            return juce::String("a delta time does not end");
        tick += static_cast<double>(delta);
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
        juce::uint8 metaType = 0;
        if (status == 0xFF) {
            if (at >= size)
                return tooLong;
            metaType = data[at++];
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
        if (status < 0xF0) {
            juce::uint8 bytes[3] = { status, 0, 0 };
            std::memcpy(bytes + 1, data + at, length);
            MidiEventWithTime e { juce::MidiMessage(bytes, static_cast<int>(length + 1), tick), tick };
            if (marked && marked->first == tick && e.message.isController())
                e.moved = marked->second;
            marked.reset();
            events.push_back(std::move(e));
        } else if (status == 0xFF && metaType == metaTrackName && track.name.isEmpty()) {
            // Another program's name may be in any encoding: read as a text file's would be.
            track.name = juce::String::createStringFromData(data + at, static_cast<int>(length));
        } else if (status == 0xFF && metaType == metaSequencerSpecific) {
            if (auto move = readMoveMarker(data + at, length))
                marked.emplace(tick, std::move(*move));
            else
                marked.reset();
        }
        at += length;
    }
    return std::nullopt;
}

// Every track chunk of a file JUCE has read, found as JUCE finds them: the
// messages of each track with their ticks, or why one cannot be read.
std::optional<juce::String> readTracks(const juce::MemoryBlock& file, std::vector<Track>& tracks)
{
    const auto* data = static_cast<const juce::uint8*>(file.getData());
    const size_t size = file.getSize();
    const auto tag = [&](size_t at, const char* name) { return at + 4 <= size && std::memcmp(data + at, name, 4) == 0; };
    size_t at = 0;
    // A RIFF wrapper puts the header a few words in.
    while (!tag(at, "MThd") && at < 36)
        at += 4;
    if (!tag(at, "MThd") || at + 14 > size)
        return juce::String("not a MIDI file");  // JUCE read it, so this cannot happen
    const int numTracks = juce::ByteOrder::bigEndianShort(data + at + 10);
    at += 14;
    for (int track = 0; track < numTracks && at + 8 <= size; ++track) {
        const size_t chunkSize = juce::ByteOrder::bigEndianInt(data + at + 4);
        const bool isTrack = tag(at, "MTrk");
        at += 8;
        if (chunkSize > size - at)
            return juce::String("not a MIDI file");  // nor this
        if (isTrack) {
            tracks.emplace_back();
            if (const auto why = readTrack(data + at, chunkSize, tracks.back()))
                return "track " + juce::String(tracks.size()) + " cannot be read to its end: " + *why;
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
    if (!recording)
        return;
    // Keys still held: their notes end with the take, or every player would
    // hold them to the end of the file. Each ends as it was struck, the
    // console's before the received ones, the order a saved take keeps.
    std::array<std::bitset<128>, 16> sounding, soundingReceived;
    for (const auto& e : events) {
        const auto& m = e.message;
        if (m.isNoteOn()) {
            sounding[channelIndex(m)].set(noteIndex(m));
            soundingReceived[channelIndex(m)].set(noteIndex(m), e.received);
        } else if (m.isNoteOff()) {
            sounding[channelIndex(m)].reset(noteIndex(m));
        }
    }
    const double stopTime = now() - recordStartTime;
    for (const bool received : { false, true })
        for (size_t channel = 0; channel < 16; ++channel)
            for (size_t note = 0; note < 128; ++note)
                if (sounding[channel][note] && soundingReceived[channel][note] == received)
                    events.push_back({ juce::MidiMessage::noteOff(static_cast<int>(channel) + 1, static_cast<int>(note)),
                                       stopTime, received });
    recording = false;
}

void MidiRecorder::recordEvent(const juce::MidiMessage& message)
{
    const juce::ScopedLock sl(lock);
    if (recording)
        events.push_back({ message, now() - recordStartTime });
}

void MidiRecorder::recordReceived(const juce::MidiMessage& message, std::optional<ReceivedMove> moved)
{
    const juce::ScopedLock sl(lock);
    if (recording)
        events.push_back({ message, now() - recordStartTime, true, std::move(moved) });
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
    for (const auto& e : takeDueEvents())
        buffer.addEvent(e.message, 0);
}

std::vector<MidiEventWithTime> MidiRecorder::takeDueEvents()
{
    const juce::ScopedLock sl(lock);
    std::vector<MidiEventWithTime> due;
    if (!playing || events.empty())
        return due;
    const double t = tempo * (now() - playbackStartTime);
    while (playbackIndex < events.size() && events[playbackIndex].seconds <= t)
        due.push_back(events[playbackIndex++]);
    if (playbackIndex >= events.size()) {
        playing = false;
        playbackIndex = 0;
    }
    return due;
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
        kept.push_back({ e.message, std::round(juce::jmax(0.0, e.seconds) * ticksPerSecond), e.received, e.moved });
    }
    if (kept.empty())
        return std::nullopt;
    juce::MidiMessageSequence console, received;
    console.addEvent(juce::MidiMessage::textMetaEvent(metaTrackName, consoleTrackName), 0.0);
    console.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
    received.addEvent(juce::MidiMessage::textMetaEvent(metaTrackName, receivedTrackName), 0.0);
    // Placed at its tick: a message's own time stamp (a loaded file's tick,
    // say) would otherwise be added to it. Events of one tick are written,
    // and read back, in this order. Each note is in one track only, so a
    // reader that merges the tracks hears it once.
    std::vector<Timed> recording { std::move(kept) };
    for (const auto& e : withMissingNoteOffs(mergeInTimeOrder(std::move(recording)))) {
        auto& track = e.received ? received : console;
        if (e.received && e.moved && e.message.isController())
            track.addEvent(moveMarker(*e.moved, e.seconds));
        track.addEvent(juce::MidiMessage(e.message, e.seconds));
    }
    console.sort();
    received.sort();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ticksPerQuarter);
    midi.addTrack(console);
    midi.addTrack(received);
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
    std::vector<Track> tracks;
    if (const auto why = readTracks(data, tracks))
        return juce::Result::fail(*why);
    const int division = midi.getTimeFormat();
    // Without ticks per quarter note there is nothing to count time by.
    if (division == 0)
        return juce::Result::fail("its time division is 0");
    if (division < 0)
        return juce::Result::fail("it counts time in SMPTE frames");

    std::vector<Timed> lists;
    for (auto& track : tracks) {
        // Any other track, and the one track of a file written before the
        // received messages had their own, is the console's.
        const bool received = track.name == receivedTrackName;
        Timed kept;
        for (auto& e : track.events)
            if (isChannelVoice(e.message))
                kept.push_back({ std::move(e.message), e.seconds / division / 2.0, received,
                                 received ? std::move(e.moved) : std::nullopt });
        lists.push_back(std::move(kept));
    }
    auto merged = mergeInTimeOrder(std::move(lists));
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
