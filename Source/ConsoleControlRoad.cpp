// The console's side of the control road: the table's rows bound to the
// widgets and their changes to the road, the panic, and every control sent
// again after an audio restart.
#include "ConsoleLog.h"
#include "ControlRoad.h"
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "PercussionButtonComponent.h"
#include "PictureKnob.h"
#include "VibButtonComponent.h"
#include "presets/ConsolePresetBridge.h"

#include "engine_host/CorvantheAudioEngine.h"

void CorvantheUIComponent::buildControlTable()
{
    // Each row's widget, by its identifier; a drawbar's by its manual and footage.
    WidgetBoard::NamedWidgets named {
        { "percOnOff", percOnButton.get() },
        { "percVol", percVolButton.get() },
        { "percDecay", percDecayButton.get() },
        { "percHarm", percHarmButton.get() },
        { "vibUpper", upperVibButton.get() },
        { "vibLower", lowerVibButton.get() },
        { "leslie", leslieSwitch.get() },
    };
    for (const auto& k : knobs())
        named.push_back({ k.id, (this->*k.member).get() });
    widgets = std::make_unique<WidgetBoard>([this](int manual, int index) { return &getDrawbar(manual, index); }, named);
    road = std::make_unique<ControlRoad>(
        audioEngine, *widgets, [](const std::string& line) { consoleLog(line); }, midiRecorder.get());
    widgets->onChange = [this](const ConsoleControl& control, bool received) { road->take(control, received); };

    // A recalled registration lands on the board.
    presetBridge = std::make_unique<ConsolePresetBridge>(audioEngine, *widgets, [this] { repaint(); });
    presetBridge->connect(upperPresetKeyboard.get(), lowerPresetKeyboard.get(), *setButton);
}

void CorvantheUIComponent::releaseDrawnKeys()
{
    noteHolders.releaseAll();
    // Every channel, each source's own and the one that shows what sounds.
    upperKeyboardState.allNotesOff(0);
    lowerKeyboardState.allNotesOff(0);
    pedalKeyboardState.allNotesOff(0);
}

void CorvantheUIComponent::handlePanic()
{
    // The engine's all-notes-off while it runs; even with the engine stopped
    // no key stays lit that nothing sounds.
    releaseDrawnKeys();
    consoleLog("PANIC: All Notes Off");
    for (int channel = 1; channel <= 3; ++channel)
        road->record(channel, 123, 0);
}

void CorvantheUIComponent::sendInitialDrawbarValues()
{
    for (const auto& c : widgets->getControls())
        if (c.isDrawbar())
            road->send(c);
}

void CorvantheUIComponent::toggleRotarySpeed()
{
    // Stop and slow go fast, fast goes slow; moved without the switch's
    // callback, and recorded whether or not the engine runs.
    const auto& rotary = *widgets->findControl("leslie");
    const double position = leslieSwitch->position != LeslieSwitch3Way::Fast ? LeslieSwitch3Way::Fast : LeslieSwitch3Way::Slow;
    widgets->setPosition(rotary, position);
    road->send(rotary);
    road->record(rotary.recordChannel, rotary.recordController, ConsoleControls::recordedValue(rotary, position));
}


// Resynchronisation after an audio restart: the controls stay where they are
// and are sent again; nothing is logged or recorded.

void CorvantheUIComponent::onAudioRestarted()
{
    // The restarted engine holds no note.
    releaseDrawnKeys();
    showSoundState();
    int sequence = -1;
    if (loadingOverlay != nullptr)
        sequence = beginOverlaySequence("Synchronizing...", "Waiting for audio engine...", 0.1f);
    overlayStepAfter(500, sequence, "Initializing DSP...", 0.3f);
    overlayStepAfter(1500, sequence, "Sending drawbar values...", 0.5f,
                     [](CorvantheUIComponent& console) { console.resyncDrawbarsToEngine(); });
    overlayStepAfter(2500, sequence, "Sending control values...", 0.7f, [](CorvantheUIComponent& console) {
        console.resyncButtonsToEngine();
        console.resyncKnobsToEngine();
    });
    overlayStepAfter(3500, sequence, "Finalizing...", 0.9f);
    hideOverlayAfter(4000, sequence);
}

void CorvantheUIComponent::resyncDrawbarsToEngine() { sendInitialDrawbarValues(); }

void CorvantheUIComponent::resyncButtonsToEngine()
{
    for (const auto& c : widgets->getControls())
        if (!c.isSlider())
            road->send(c);
}

void CorvantheUIComponent::resyncKnobsToEngine()
{
    // The curve knob's send would repeat the expression knob's.
    for (const auto& c : widgets->getControls())
        if (c.isSlider() && !c.isDrawbar() && c.id != "expressionCurve")
            road->send(c);
}

void CorvantheUIComponent::sendEveryControlToEngine()
{
    resyncDrawbarsToEngine();
    resyncButtonsToEngine();
    resyncKnobsToEngine();
}
