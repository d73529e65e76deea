#include "RemoteConsole.h"

#include "QRCodeDialog.h"

namespace corvanthe {
namespace {

using Engine = CorvantheAudioEngine;

bool isOn(const juce::Button* b) { return b != nullptr && b->getToggleState(); }
int asBit(const juce::Button* b) { return isOn(b) ? 1 : 0; }
double valueOf(const juce::Slider* s) { return s != nullptr ? s->getValue() : 0.0; }

void setSwitch(juce::Button* b, bool on)
{
    if (b != nullptr)
        b->setToggleState(on, juce::dontSendNotification);
}

// A knob's value for a 0..1 value, as the knob shows it.
int knobValueFor(float value) { return static_cast<int>(127.0f * juce::jlimit(0.0f, 1.0f, value)); }

} // namespace

RemoteConsole::RemoteConsole(CorvantheAudioEngine& engine, TCPController& server, ConnectionIndicator& indicator,
                             RemoteControls controls)
    : engine(engine), server(server), indicator(indicator), controls(std::move(controls))
{
    self = this;
}

RemoteConsole::~RemoteConsole()
{
    // The server may outlive us: nothing it calls may reach us afterwards.
    server.onConnectionChanged = nullptr;
    server.onDrawbar = nullptr;
    server.onPercussion = nullptr;
    server.onVibrato = nullptr;
    server.onLeslie = nullptr;
    server.onVolume = nullptr;
    server.onEffect = nullptr;
    server.onPreset = nullptr;
    server.onRequestState = nullptr;
}

// The server calls these on the message thread, once it has checked, at that
// moment, that the phone is still paired: the work runs at once, so a code
// revoked meanwhile stops every command.
void RemoteConsole::setupCallbacks()
{
    server.onConnectionChanged = [this](bool connected, const juce::String& info) {
        indicator.setConnected(connected, info);
        if (connected)
            closeQRCodeDialog();
    };
    server.onDrawbar = [this](int m, int i, int v) { handleDrawbar(m, i, v); };
    server.onPercussion = [this](const juce::String& p, int v) { handlePercussion(p, v); };
    server.onVibrato = [this](const juce::String& p, int v) { handleVibrato(p, v); };
    server.onLeslie = [this](const juce::String& p, int v) { handleLeslie(p, v); };
    server.onVolume = [this](const juce::String& p, float v) { handleVolume(p, v); };
    server.onEffect = [this](const juce::String& e, const juce::String& p, float v) { handleEffect(e, p, v); };
    server.onPreset = [this](const juce::String& a, int m, int i) { handlePreset(a, m, i); };
    server.onRequestState = [this] { sendFullState(); };
}

void RemoteConsole::showPairingDialog(juce::Component* console)
{
    // A port that cannot be listened on is shown in the dialog; the next
    // opening tries again.
    const bool listening = server.isRunning() || server.start();
    showQRCodeDialogImpl(console, [weak = self](const juce::String& secret) {
        if (auto* c = weak.get()) {
            c->server.setSecret(secret);
            if (c->onSecretChanged)
                c->onSecretChanged(secret);
        }
    }, listening);
}

juce::Slider* RemoteConsole::drawbar(int manual, int index) const
{
    const auto pick = [index](const auto& row) -> juce::Slider* {
        return index >= 0 && index < static_cast<int>(row.size()) ? row[static_cast<size_t>(index)] : nullptr;
    };
    switch (manual) {
    case 0: return pick(controls.upperDrawbars);
    case 1: return pick(controls.lowerDrawbars);
    case 2: return pick(controls.pedalDrawbars);
    default: return nullptr;
    }
}

void RemoteConsole::handleDrawbar(int manual, int index, int value)
{
    auto* slider = drawbar(manual, index);
    if (slider == nullptr)
        return;
    const int position = juce::jlimit(0, 8, value);
    slider->setValue(position, juce::sendNotificationAsync);
    if (isEngineRunning())
        engine.setDrawbar(static_cast<Engine::Manual>(manual), index, static_cast<float>(position) * 0.125f);
}

void RemoteConsole::handlePercussion(const juce::String& param, int value)
{
    const bool on = value != 0;
    const bool running = isEngineRunning();
    if (param == "on") {
        setSwitch(controls.percussionOn, on);
        if (running)
            engine.setPercussion(on);
    } else if (param == "volume") {
        setSwitch(controls.percussionVolume, on);
        if (running)
            engine.setPercussionVolume(on ? Engine::PercVolume::Normal : Engine::PercVolume::Soft);
    } else if (param == "decay") {
        setSwitch(controls.percussionDecay, on);
        if (running)
            engine.setPercussionDecay(on ? Engine::PercDecay::Fast : Engine::PercDecay::Slow);
    } else if (param == "harmonic") {
        setSwitch(controls.percussionHarmonic, on);
        if (running)
            engine.setPercussionHarmonic(on ? Engine::PercHarm::Third : Engine::PercHarm::Second);
    }
}

void RemoteConsole::handleVibrato(const juce::String& param, int value)
{
    const bool on = value != 0;
    if (param == "upper") {
        setSwitch(controls.vibratoUpper, on);
        if (isEngineRunning())
            engine.setVibratoUpper(on);
    } else if (param == "lower") {
        setSwitch(controls.vibratoLower, on);
        if (isEngineRunning())
            engine.setVibratoLower(on);
    } else if (param == "type" && controls.vibratoType != nullptr) {
        // The engine takes the selector position itself, as the knob's reaction sends it.
        const int position = juce::jlimit(0, Engine::numVibratoPositions - 1, value);
        controls.vibratoType->setValue(position, juce::sendNotificationAsync);
        if (isEngineRunning())
            engine.setVibratoType(position);
    }
}

void RemoteConsole::handleLeslie(const juce::String& param, int value)
{
    if (param != "speed" || !controls.setRotaryPosition)
        return;
    const int position = value == 0 ? 0 : value == 1 ? 1 : 2;
    controls.setRotaryPosition(position);
    if (isEngineRunning())
        engine.setRotarySpeed(static_cast<Engine::RotarySpeed>(position));
}

void RemoteConsole::handleVolume(const juce::String& param, float value)
{
    if (param == "expression") {
        // The same value the knob's own reaction sends, whether or not the
        // knob moved: the engine never depends on the knob's previous place.
        const int knob = knobValueFor(value);
        if (controls.expression != nullptr)
            controls.expression->setValue(knob, juce::sendNotificationAsync);
        if (isEngineRunning())
            engine.setExpression(controls.getExpressionGain ? controls.getExpressionGain(knob) : static_cast<float>(knob) / 127.0f);
    } else if (param == "master" || param == "swell") {
        if (isEngineRunning())
            engine.setExpression(value);
    }
}

void RemoteConsole::handleEffect(const juce::String& effect, const juce::String& param, float value)
{
    if (effect != "reverb" || param != "mix" || controls.reverb == nullptr)
        return;
    const int knob = knobValueFor(value);
    controls.reverb->setValue(knob, juce::sendNotificationAsync);
    if (isEngineRunning())
        engine.setReverb(static_cast<float>(knob) / 127.0f);  // as the knob's reaction sends it
}

void RemoteConsole::handlePreset(const juce::String& action, int manual, int index)
{
    if (action == "load") {
        const auto& keyboard = manual == 0 ? controls.upperPresets : controls.lowerPresets;
        if (index < 1 || index > 9 || !keyboard.pressKey || !keyboard.isReceivingMidiNotes || !keyboard.isReceivingMidiNotes())
            return;
        if (keyboard.getNoteMin && keyboard.getNoteMax && static_cast<juce::int64>(keyboard.getNoteMin()) + index > keyboard.getNoteMax())
            return;
        keyboard.pressKey(index);
    } else if (action == "bank") {
        // An entry the selector does not hold would blank it: nothing changes,
        // and the state keeps reporting the real selection.
        auto* selector = controls.bankSelector;
        if (index >= 1 && index <= 4 && selector != nullptr && selector->indexOfItemId(index) >= 0)
            selector->setSelectedId(index, juce::sendNotification);
    }
}

void RemoteConsole::sendFullState()
{
    if (!server.isAuthenticated())
        return;
    const auto row = [](const auto& sliders) {
        std::array<int, 9> values {};
        for (size_t i = 0; i < sliders.size(); ++i)
            values[i] = static_cast<int>(valueOf(sliders[i]));
        return values;
    };
    server.sendDrawbarsState(0, row(controls.upperDrawbars));
    server.sendDrawbarsState(1, row(controls.lowerDrawbars));
    server.sendDrawbarsState(2, row(controls.pedalDrawbars));
    server.sendPercussionState(isOn(controls.percussionOn), asBit(controls.percussionVolume), asBit(controls.percussionDecay),
                               asBit(controls.percussionHarmonic));
    server.sendVibratoState(isOn(controls.vibratoUpper), isOn(controls.vibratoLower), static_cast<int>(valueOf(controls.vibratoType)));
    const int rotary = controls.getRotaryPosition ? controls.getRotaryPosition() : 1;
    server.sendLeslieState(true, rotary == 0 ? 0 : rotary == 2 ? 2 : 1, false);
    server.sendVolumesState(1.0f, static_cast<float>(valueOf(controls.expression) / 127.0), 1.0f);
    server.sendEffectsState(true, static_cast<float>(valueOf(controls.reverb) / 127.0), false, 0.0f);
    server.sendPresetState(controls.bankSelector != nullptr ? controls.bankSelector->getSelectedId() : 0, 1, 1);
}

} // namespace corvanthe
