// One recorded performance: MIDI messages with their times since the
// recording started, played back at a tempo factor, saved to and loaded from
// a Standard MIDI File (format 1, 960 ticks per quarter, 120 beats per
// minute). The console's own moves and notes go in its first track, the
// messages received from MIDI inputs in a second, so that a loaded take
// tells them apart as the recording did.
// recordEvent is called from the MIDI thread and the message thread; every
// other call from the message thread. One re-entrant lock guards it all.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <optional>

// What a message from a MIDI input moved as it arrived: a learned control
// and its value 0..1.
struct ReceivedMove {
    juce::String elementId;
    float value = 0.0f;
};

struct MidiEventWithTime {
    juce::MidiMessage message;
    double seconds = 0.0;
    // From a MIDI input, as received: not one of the console's own moves or
    // sounded notes, whatever its channel and number. A file keeps both, in
    // its received track and in a marker just before the message.
    bool received = false;
    std::optional<ReceivedMove> moved {};
};

class MidiRecorder {
public:
    // Seconds on a monotonic clock; the default is JUCE's high-resolution counter.
    using Clock = std::function<double()>;
    explicit MidiRecorder(Clock clock = {});
    ~MidiRecorder();

    // For an owner whose time is injected (tests move a manual clock).
    void setClock(Clock clock);

    void startRecording();
    // Ends every note still sounding in the take at this moment.
    void stopRecording();
    bool isRecording() const { return recording.load(); }
    bool isPlaying() const { return playing.load(); }
    void recordEvent(const juce::MidiMessage& message);
    // A message from a MIDI input, and what it moved as it arrived.
    void recordReceived(const juce::MidiMessage& message, std::optional<ReceivedMove> moved);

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
    // The same step, giving the events whole.
    std::vector<MidiEventWithTime> takeDueEvents();
    double getPlaybackPosition() const;
    std::vector<MidiEventWithTime> getEvents() const;

    // Fails, with nothing written, when there is nothing to save, the
    // recording is too long for a MIDI file or the file cannot be replaced.
    juce::Result saveToFile(const juce::File& file);
    // Fails, with the recording unchanged, when the file is missing, too
    // large, not a MIDI file, or counts time in a way we cannot follow.
    juce::Result loadFromFile(const juce::File& file);

    // The file layout on its own: two named tracks, the console's (with the
    // tempo) and the received one; only channel-voice messages are written,
    // with a sequencer-specific marker before a received controller naming
    // the control it moved and the value. Reading keeps the channel-voice
    // messages, from every track merged in time order, those of a track
    // named as our received one marked as received (a one-track file of
    // before holds only the console's), with
    // a note-off put before any note struck again while it sounds (twice at
    // one moment, it sounds once). Within one tick note-offs come first,
    // except that a note struck and released within the tick keeps its
    // note-on before its note-off.
    static std::optional<juce::MemoryBlock> writeMidiFile(const std::vector<MidiEventWithTime>& events);
    static juce::Result readMidiFile(const juce::MemoryBlock& data, std::vector<MidiEventWithTime>& events);

    static constexpr float minTempo = 0.25f;
    static constexpr float maxTempo = 4.0f;
    static constexpr const char* consoleTrackName = "Corvanthe console";
    static constexpr const char* receivedTrackName = "Corvanthe MIDI input";
    static constexpr int ticksPerQuarter = 960;
    static constexpr double ticksPerSecond = 1920.0;  // at 120 beats per minute
    // The largest delta time a file can hold; a recording whose events all
    // lie within it can always be written (about 38 hours).
    static constexpr double maxSeconds = 0x0FFFFFFF / ticksPerSecond;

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
