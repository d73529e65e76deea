#include "MidiRecorder.h"

#include "FileStore.h"

#include <cmath>

MidiRecorder::MidiRecorder(Clock c)
    : clock(c ? std::move(c) : Clock([] { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }))
{
}

MidiRecorder::~MidiRecorder()
{
    const juce::ScopedLock sl(lock);
    stopRecording();
    stopPlayback();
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

bool MidiRecorder::saveToFile(const juce::File& file)
{
    juce::MemoryOutputStream bytes;
    {
        const juce::ScopedLock sl(lock);
        if (events.empty())
            return false;
        juce::MidiMessageSequence track;
        track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0.0);
        for (const auto& e : events) {
            // A loaded file's meta and system events stay in the recording but
            // other sequencers expect only channel messages from us.
            if (e.message.getChannel() == 0)
                continue;
            track.addEvent(e.message, std::round(e.seconds * ticksPerSecond));
        }
        track.updateMatchedPairs();
        track.sort();
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote(ticksPerQuarter);
        midi.addTrack(track);
        if (!midi.writeTo(bytes, 1))
            return false;
    }
    return FileStore::write(file, bytes.getData(), bytes.getDataSize()).wasOk();
}

bool MidiRecorder::loadFromFile(const juce::File& file)
{
    const auto read = FileStore::read(file, FileStore::midiFileCap);
    if (!read.ok())
        return false;
    juce::MemoryInputStream in(read.data, false);
    juce::MidiFile midi;
    if (!midi.readFrom(in, true))
        return false;
    const auto division = static_cast<juce::int16>(midi.getTimeFormat());
    // Frame-based (negative) or zero divisions have no quarter note to count by.
    if (division <= 0)
        return false;
    const juce::ScopedLock sl(lock);
    events.clear();
    if (midi.getNumTracks() > 0) {
        const auto* track = midi.getTrack(0);
        for (int i = 0; i < track->getNumEvents(); ++i) {
            const auto& message = track->getEventPointer(i)->message;
            events.push_back({ message, message.getTimeStamp() / division / 2.0 });
        }
    }
    return true;
}
