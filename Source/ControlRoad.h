// The road a widget's own change takes: the control's position to the
// engine while it runs, one line to the log and, unless a received message
// made the move, its controller message to the recorder. The console builds
// one on its widget board; a test builds the same one on its own widgets.
// Message thread only.
#pragma once

#include "WidgetBoard.h"

#include <functional>
#include <string>

class CorvantheAudioEngine;
class MidiRecorder;

class ControlRoad {
public:
    using LogSink = std::function<void(const std::string& line)>;

    // Any of the engine, the log and the recorder may be absent: that step is
    // then skipped. The board and the recorder outlive the road.
    ControlRoad(CorvantheAudioEngine* engine, const WidgetBoard& board, LogSink log, MidiRecorder* recorder);

    // A widget's own change, as the board reports it: nothing at all while
    // the engine is stopped.
    void take(const ConsoleControl& control, bool received) const;
    // The control's current position to the engine while it runs; nothing logged or recorded.
    void send(const ConsoleControl& control) const;
    // Into the recording whether or not the engine runs (channels 1..16).
    void record(int channel, int controller, int value) const;

    bool isEngineRunning() const;

private:
    CorvantheAudioEngine* engine;
    const WidgetBoard& board;
    LogSink log;
    MidiRecorder* recorder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlRoad)
};
