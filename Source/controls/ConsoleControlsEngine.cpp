// The control table's engine side: a control's position through its facade call.
#include "ConsoleControls.h"

#include "ManualType.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <iterator>

namespace {

using Engine = CorvantheAudioEngine;

// The table's positions are the facade's numbers: a row's position reaches
// the engine by a cast, so the two must never drift apart.
constexpr bool sameManual(ManualType manual, Engine::Manual engine)
{
    return static_cast<int>(manual) == static_cast<int>(engine) && getNumDrawbars(manual) == Engine::numDrawbars(engine);
}
static_assert(sameManual(ManualType::Upper, Engine::Manual::Upper));
static_assert(sameManual(ManualType::Lower, Engine::Manual::Lower));
static_assert(sameManual(ManualType::Pedal, Engine::Manual::Pedal));
static_assert(std::size(ConsoleControls::vibratoNames) == Engine::numVibratoPositions);
static_assert(static_cast<int>(Engine::RotarySpeed::Stop) == 0 && static_cast<int>(Engine::RotarySpeed::Slow) == 1
              && static_cast<int>(Engine::RotarySpeed::Fast) == 2);
static_assert(std::size(Engine::rotarySpeedValues) == 3);

} // namespace

namespace ConsoleControls {

void sendToEngine(CorvantheAudioEngine& engine, const ControlDefinition& control, double position,
                  const ControlBoard& board)
{
    using A = ControlAction;
    const float value = engineValue(control, position, board);
    const bool on = value > 0.5f;
    switch (control.action) {
    case A::drawbar: engine.setDrawbar(static_cast<Engine::Manual>(control.manual), control.index, value); break;
    case A::vibratoUpper: engine.setVibratoUpper(on); break;
    case A::vibratoLower: engine.setVibratoLower(on); break;
    case A::percussionOn: engine.setPercussion(on); break;
    case A::percussionVolume: engine.setPercussionVolume(on ? Engine::PercVolume::Normal : Engine::PercVolume::Soft); break;
    case A::percussionDecay: engine.setPercussionDecay(on ? Engine::PercDecay::Fast : Engine::PercDecay::Slow); break;
    case A::percussionHarmonic: engine.setPercussionHarmonic(on ? Engine::PercHarm::Third : Engine::PercHarm::Second); break;
    case A::vibratoType: engine.setVibratoType(static_cast<int>(value)); break;
    case A::keyclick: engine.setKeyclickLevel(value); break;
    case A::reverb: engine.setReverb(value); break;
    case A::expression:
    case A::expressionCurve: engine.setExpression(value); break;
    case A::eqHigh: engine.setEQHigh(value); break;
    case A::eqMid: engine.setEQMid(value); break;
    case A::eqLow: engine.setEQLow(value); break;
    case A::rotarySpeed: engine.setRotarySpeed(static_cast<Engine::RotarySpeed>(static_cast<int>(value))); break;
    }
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
