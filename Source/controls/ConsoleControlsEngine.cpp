// The control table's engine side: a control's position through its facade call.
#include "ConsoleControls.h"

#include "engine_host/CorvantheAudioEngine.h"

namespace ConsoleControls {

void sendToEngine(CorvantheAudioEngine& engine, const ControlDefinition& control, const Positions& positions)
{
    using A = ControlAction;
    using Engine = CorvantheAudioEngine;
    const float value = engineValue(control, positions);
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

void moveAndSend(CorvantheAudioEngine* engine, const ControlDefinition& control, double position, const Move& move,
                 const Positions& positions)
{
    if (move)
        move(control.id, position);
    if (engine == nullptr || !engine->isRunning())
        return;
    sendToEngine(*engine, control, [&](const juce::String& id) {
        if (id == control.id)
            return position;
        if (positions)
            return positions(id);
        return id == "expressionCurve" ? 63.5 : 0.0;  // k = 0
    });
}

} // namespace ConsoleControls
