#include "RemoteConsole.h"

#include "QRCodeDialog.h"

#include "controls/ConsoleControls.h"
#include "controls/ControlIds.h"

namespace corvanthe {
namespace {

// The phone's parameter names for the console's controls.
const std::pair<const char*, const char*> percussionParams[] = {
    { "on", "percOnOff" }, { "volume", "percVol" }, { "decay", "percDecay" }, { "harmonic", "percHarm" }
};
const std::pair<const char*, const char*> vibratoParams[] = {
    { "upper", "vibUpper" }, { "lower", "vibLower" }, { "type", "vibratoType" }
};

template <size_t n>
const char* controlFor(const std::pair<const char*, const char*> (&params)[n], const juce::String& param)
{
    for (const auto& [name, id] : params)
        if (param == name)
            return id;
    return nullptr;
}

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

// The server calls these on the message thread with what a paired phone sent
// (its pairing checked when the line arrived, so also once it has left), and
// asks for the state only for a phone still paired: the work runs at once.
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

void RemoteConsole::apply(const juce::String& id, double value)
{
    if (const auto* control = ConsoleControls::find(id))
        ConsoleControls::moveAndSend(&engine, *control, ConsoleControls::positionFromRemote(*control, value),
                                     controls.board, ControlBoard::Reaction::asLearned);
}

double RemoteConsole::positionOf(const juce::String& id) const
{
    return controls.board != nullptr ? controls.board->controlPosition(id) : 0.0;
}

void RemoteConsole::handleDrawbar(int manual, int index, int value)
{
    if (manual < 0 || manual > 2 || index < 0 || index >= getNumDrawbars(static_cast<ManualType>(manual)))
        return;
    apply(ControlIds::drawbarId(static_cast<ManualType>(manual), index), value);
}

void RemoteConsole::handlePercussion(const juce::String& param, int value)
{
    if (const char* id = controlFor(percussionParams, param))
        apply(id, value);
}

void RemoteConsole::handleVibrato(const juce::String& param, int value)
{
    if (const char* id = controlFor(vibratoParams, param))
        apply(id, value);
}

void RemoteConsole::handleLeslie(const juce::String& param, int value)
{
    if (param == "speed")
        apply("leslie", value);
}

void RemoteConsole::handleVolume(const juce::String& param, float value)
{
    // The knob's curved value, whether or not the knob moved: the engine never
    // depends on the knob's previous place.
    if (param == "expression")
        apply("expression", value);
    else if ((param == "master" || param == "swell") && isEngineRunning())
        engine.setExpression(value);
}

void RemoteConsole::handleEffect(const juce::String& effect, const juce::String& param, float value)
{
    if (effect == "reverb" && param == "mix")
        apply("reverb", value);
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
    const auto row = [this](ManualType manual) {
        std::array<int, manualDrawbars> values {};
        for (int i = 0; i < getNumDrawbars(manual); ++i)
            values[static_cast<size_t>(i)] = static_cast<int>(positionOf(ControlIds::drawbarId(manual, i)));
        return values;
    };
    const auto on = [this](const char* id) { return positionOf(id) > 0.5; };
    const auto bit = [&on](const char* id) { return on(id) ? 1 : 0; };
    server.sendDrawbarsState(0, row(ManualType::Upper));
    server.sendDrawbarsState(1, row(ManualType::Lower));
    server.sendDrawbarsState(2, row(ManualType::Pedal));
    server.sendPercussionState(on("percOnOff"), bit("percVol"), bit("percDecay"), bit("percHarm"));
    server.sendVibratoState(on("vibUpper"), on("vibLower"), static_cast<int>(positionOf("vibratoType")));
    const auto share = [this](const char* id) {
        return static_cast<float>(ConsoleControls::shareOfRange(*ConsoleControls::find(id), positionOf(id)));
    };
    // With no console to read, the phone is told the rotor turns slowly.
    const int speed = controls.board != nullptr
                        ? ConsoleControls::wholePosition(*ConsoleControls::find("leslie"), positionOf("leslie"))
                        : static_cast<int>(CorvantheAudioEngine::RotarySpeed::Slow);
    server.sendLeslieState(true, speed, false);
    server.sendVolumesState(1.0f, share("expression"), 1.0f);
    server.sendEffectsState(true, share("reverb"), false, 0.0f);
    server.sendPresetState(controls.bankSelector != nullptr ? controls.bankSelector->getSelectedId() : 0, 1, 1);
}

} // namespace corvanthe
