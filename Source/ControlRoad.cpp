/*
 * Carries one control's position from the widget board to the engine, the log and the recorder.
 * Both take and send read the board at the moment of the call, so the widget must already have
 * moved. The engine check comes first in take, so a stopped engine also means no log line and no
 * recording.
 */
#include "ControlRoad.h"

#include "midi/MidiRecorder.h"

#include "engine_host/CorvantheAudioEngine.h"

#include <sstream>

ControlRoad::ControlRoad(CorvantheAudioEngine* engineToUse, const WidgetBoard& boardToRead, LogSink logSink,
                         MidiRecorder* recorderToUse)
    : engine(engineToUse), board(boardToRead), log(std::move(logSink)), recorder(recorderToUse)
{
}

bool ControlRoad::isEngineRunning() const { return engine != nullptr && engine->isRunning(); }

void ControlRoad::take(const ConsoleControl& control, bool received) const
{
    if (!isEngineRunning())
        return;
    // Read once, so the engine, the log line and the recorded value all start from the same
    // position. A negative recordController keeps the control out of the recording.
    const double position = board.positionOf(control);
    ConsoleControls::sendToEngine(*engine, control, position, board);
    if (log) {
        std::ostringstream line;
        ConsoleControls::writeLogLine(line, control, position, board);
        log(line.str());
    }
    // A move a received message made is in the recording as that message.
    if (control.recordController >= 0 && !received)
        record(control.recordChannel, control.recordController, ConsoleControls::recordedValue(control, position));
}

void ControlRoad::send(const ConsoleControl& control) const
{
    if (isEngineRunning())
        ConsoleControls::sendToEngine(*engine, control, board.positionOf(control), board);
}

void ControlRoad::record(int channel, int controller, int value) const
{
    if (recorder != nullptr)
        recorder->recordEvent(juce::MidiMessage::controllerEvent(channel, controller, value));
}
