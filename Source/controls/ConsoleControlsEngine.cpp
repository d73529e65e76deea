// A control's move through its row's steps, the other controls read on a
// board: the console, or at rest where there is none.
#include "ConsoleControls.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace ConsoleControls {

const ControlBoard& restingBoard()
{
    // Nothing moves it: a move made with no board leaves nothing behind.
    class RestingBoard : public ControlBoard {
    public:
        void moveControl(const juce::String&, double, Reaction) override {}
        double controlPosition(const juce::String& id) const override
        {
            const auto* control = find(id);
            return control != nullptr ? control->law->restPosition : 0.0;
        }
    };
    static const RestingBoard board;
    return board;
}

void sendToEngine(CorvantheAudioEngine& engine, const ControlDefinition& control, double position,
                  const ControlBoard& board)
{
    control.send(engine, { control, position, engineValue(control, position, board), board });
}

void writeLogLine(std::ostream& out, const ControlDefinition& control, double position, const ControlBoard& board)
{
    control.writeLog(out, { control, position, engineValue(control, position, board), board });
}

void moveAndSend(CorvantheAudioEngine* engine, const ControlDefinition& control, double position, ControlBoard* board,
                 ControlBoard::Reaction reaction)
{
    if (board != nullptr)
        board->moveControl(control.id, position, reaction);
    if (engine == nullptr || !engine->isRunning())
        return;
    sendToEngine(*engine, control, position, board != nullptr ? *board : restingBoard());
}

} // namespace ConsoleControls
