// One recorded performance: MIDI messages with their times since the
// recording started, played back at a tempo factor, saved to and loaded from
// a Standard MIDI File (960 ticks per quarter, 120 beats per minute).
// recordEvent is called from the MIDI thread and the message thread; every
// other call from the message thread. One re-entrant lock guards it all.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>

struct MidiEventWithTime {
    juce::MidiMessage message;
    double seconds = 0.0;
};

class MidiRecorder {
public:
    // Seconds on a monotonic clock; the default is JUCE's high-resolution counter.
    using Clock = std::function<double()>;
    explicit MidiRecorder(Clock clock = {});
    ~MidiRecorder();

    void startRecording();
    void stopRecording();
    bool isRecording() const { return recording.load(); }
    bool isPlaying() const { return playing.load(); }
    void recordEvent(const juce::MidiMessage& message);

    void startPlayback();
    void stopPlayback();
    void setTempo(float factor);
    float getTempo() const;
    int getNumEvents() const;
    double getDuration() const;
    void clear();
    // Adds every event that has fallen due to the buffer at position 0; ends
    // playback after the last one.
    void getPlaybackEvents(juce::MidiBuffer& buffer);
    double getPlaybackPosition() const;
    std::vector<MidiEventWithTime> getEvents() const;

    // Only channel-voice messages are written. False with nothing written
    // when there is nothing to save or the file cannot be replaced.
    bool saveToFile(const juce::File& file);
    // False, with the recording unchanged, when the file is missing, too
    // large or not a MIDI file.
    bool loadFromFile(const juce::File& file);

    static constexpr float minTempo = 0.25f;
    static constexpr float maxTempo = 4.0f;
    static constexpr int ticksPerQuarter = 960;
    static constexpr double ticksPerSecond = 1920.0;  // at 120 beats per minute

private:
    double now() const { return clock(); }

    Clock clock;
    juce::CriticalSection lock;
    std::vector<MidiEventWithTime> events;
    std::atomic<bool> recording { false };
    std::atomic<bool> playing { false };
    double recordStartTime = 0.0;
    double playbackStartTime = 0.0;
    juce::uint64 playbackIndex = 0;
    float tempo = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiRecorder)
};
