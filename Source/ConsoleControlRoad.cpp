// The console's control road: the table's rows bound to the widgets, a move
// sent, logged and recorded, the panic, and every control sent again after
// an audio restart.
#include "ConsoleLog.h"
#include "CorvantheUIComponent.h"
#include "DrawbarComponent.h"
#include "LeslieSwitch3Way.h"
#include "PercussionButtonComponent.h"
#include "RotaryKnobComponent.h"
#include "VibButtonComponent.h"
#include "VibratoTypeKnob.h"
#include "midi/MidiRecorder.h"

#include "engine_host/CorvantheAudioEngine.h"

void CorvantheUIComponent::buildControlTable()
{
    // Each row's widget, by its identifier; a drawbar's by its manual and footage.
    const std::pair<const char*, juce::Component*> widgets[] = {
        { "percOnOff", percOnButton.get() },
        { "percVol", percVolButton.get() },
        { "percDecay", percDecayButton.get() },
        { "percHarm", percHarmButton.get() },
        { "vibUpper", upperVibButton.get() },
        { "vibLower", lowerVibButton.get() },
        { "vibratoType", vibratoTypeKnob.get() },
        { "keyclick", keyclickKnob.get() },
        { "reverb", reverbKnob.get() },
        { "expression", expressionKnob.get() },
        { "expressionCurve", expressionCurveKnob.get() },
        { "eqHigh", eqHighKnob.get() },
        { "eqMid", eqMidKnob.get() },
        { "eqLow", eqLowKnob.get() },
        { "leslie", leslieSwitch.get() },
    };
    for (const auto& row : ConsoleControls::table()) {
        juce::Component* widget = row.isDrawbar() ? &getDrawbar(row.manual, row.index) : nullptr;
        for (const auto& [id, named] : widgets)
            if (row.id == id)
                widget = named;
        controls.push_back({ row, widget, {} });
    }

    // Indexes, not pointers: the table does not move after this.
    for (size_t n = 0; n < controls.size(); ++n) {
        auto* widget = controls[n].widget;
        const auto handle = [this, n] { handleControlChange(controls[n]); };
        if (auto* slider = dynamic_cast<juce::Slider*>(widget))
            slider->onValueChange = handle;
        else if (auto* button = dynamic_cast<juce::Button*>(widget))
            button->onClick = handle;
        else if (auto* rotary = dynamic_cast<LeslieSwitch3Way*>(widget))
            rotary->onPositionChanged = [handle](LeslieSwitch3Way::Position) { handle(); };
    }
}

const ConsoleControl* CorvantheUIComponent::findControl(const juce::String& id) const
{
    for (const auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

juce::String CorvantheUIComponent::getElementId(const juce::Component* component) const
{
    for (const auto& c : controls)
        if (c.widget == component)
            return c.id;
    return {};
}

void CorvantheUIComponent::moveControl(const juce::String& id, double position, Reaction reaction)
{
    const auto* control = findControl(id);
    if (control == nullptr)
        return;
    const double before = getControlPosition(*control);
    setControlPosition(*control, position,
                       reaction == Reaction::none ? juce::dontSendNotification : juce::sendNotificationAsync);
    // Where a received message left it, for its handler to know; any other
    // move before the handler runs makes the move the handler's own again.
    const double after = getControlPosition(*control);
    if (reaction == Reaction::asReceived && after != before)
        control->receivedPosition = after;
    else if (reaction != Reaction::none)
        control->receivedPosition.reset();
}

double CorvantheUIComponent::controlPosition(const juce::String& id) const
{
    const auto* control = findControl(id);
    return control != nullptr ? getControlPosition(*control) : 0.0;
}

void CorvantheUIComponent::recordController(int channel, int controller, int value)
{
    if (midiRecorder != nullptr)
        midiRecorder->recordEvent(juce::MidiMessage::controllerEvent(channel, controller, value));
}

void CorvantheUIComponent::sendControlToEngine(const ConsoleControl& control)
{
    if (isEngineRunning())
        ConsoleControls::sendToEngine(*audioEngine, control, getControlPosition(control), *this);
}

void CorvantheUIComponent::handleControlChange(const ConsoleControl& c)
{
    // A move a received message made is in the recording as that message.
    const bool received = c.receivedPosition == getControlPosition(c);
    c.receivedPosition.reset();
    if (!isEngineRunning())
        return;
    sendControlToEngine(c);
    std::ostringstream line;
    ConsoleControls::writeLogLine(line, c, getControlPosition(c), *this);
    consoleLog(line.str());
    if (c.recordController >= 0 && !received)
        recordController(c.recordChannel, c.recordController, ConsoleControls::recordedValue(c, getControlPosition(c)));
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
        recordController(channel, 123, 0);
}

void CorvantheUIComponent::sendInitialDrawbarValues()
{
    for (const auto& c : controls)
        if (c.isDrawbar())
            sendControlToEngine(c);
}

void CorvantheUIComponent::setControlPosition(const ConsoleControl& control, double position,
                                              juce::NotificationType sliderNotification)
{
    if (auto* slider = dynamic_cast<juce::Slider*>(control.widget))
        slider->setValue(position, sliderNotification);
    else if (auto* button = dynamic_cast<juce::Button*>(control.widget))
        button->setToggleState(position > 0.5, juce::dontSendNotification);
    else if (auto* rotary = dynamic_cast<LeslieSwitch3Way*>(control.widget)) {
        // Without the switch's change reaction, as a button's.
        rotary->position = static_cast<LeslieSwitch3Way::Position>(juce::jlimit(0, 2, static_cast<int>(position)));
        rotary->repaint();
    }
}

double CorvantheUIComponent::getControlPosition(const ConsoleControl& control) const
{
    if (auto* slider = dynamic_cast<const juce::Slider*>(control.widget))
        return slider->getValue();
    if (auto* button = dynamic_cast<const juce::Button*>(control.widget))
        return button->getToggleState() ? 1.0 : 0.0;
    if (auto* rotary = dynamic_cast<const LeslieSwitch3Way*>(control.widget))
        return rotary->position;
    return 0.0;
}

void CorvantheUIComponent::toggleRotarySpeed()
{
    // Stop and slow go fast, fast goes slow; moved without the switch's
    // callback, and recorded whether or not the engine runs.
    const auto& rotary = *findControl("leslie");
    const double position = leslieSwitch->position != LeslieSwitch3Way::Fast ? LeslieSwitch3Way::Fast : LeslieSwitch3Way::Slow;
    setControlPosition(rotary, position);
    sendControlToEngine(rotary);
    recordController(rotary.recordChannel, rotary.recordController, ConsoleControls::recordedValue(rotary, position));
}


// Resynchronisation after an audio restart: the controls stay where they are
// and are sent again; nothing is logged or recorded.

void CorvantheUIComponent::onAudioRestarted()
{
    // The restarted engine holds no note.
    releaseDrawnKeys();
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
    for (const auto& c : controls)
        if (!c.isSlider())
            sendControlToEngine(c);
}

void CorvantheUIComponent::resyncKnobsToEngine()
{
    // The curve knob's send would repeat the expression knob's.
    for (const auto& c : controls)
        if (c.isSlider() && !c.isDrawbar() && c.id != "expressionCurve")
            sendControlToEngine(c);
}

void CorvantheUIComponent::sendEveryControlToEngine()
{
    resyncDrawbarsToEngine();
    resyncButtonsToEngine();
    resyncKnobsToEngine();
}
