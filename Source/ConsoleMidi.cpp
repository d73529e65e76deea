// The console's MIDI: inputs from settings.xml, learned values, mirrored
// keys and the learn menu.
#include "ConsoleLog.h"
#include "CorvantheUIComponent.h"
#include "midi/ConsoleMidiHandlers.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnComponent.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiRecorder.h"
#include "presets/PresetKeyboard.h"

void CorvantheUIComponent::initializeMidi(const SettingsManager::Settings& settings)
{
    if (midiInputManager != nullptr) {
        if (!settings.autoDetectMidi && !settings.midiInputIds.isEmpty()) {
            consoleLog("Using ", settings.midiInputIds.size(), " manually configured MIDI input(s)...");
            midiInputManager->setAutoDetectEnabled(false);
            // By identifier, or name, where the file has them: positions change
            // when devices come and go.
            bool known = true;
            juce::Array<juce::MidiDeviceInfo> devices;
            for (int i = 0; i < settings.midiInputIds.size(); ++i) {
                devices.add({ settings.midiInputNames[i], settings.midiInputIdentifiers[i] });
                known = known && (settings.midiInputNames[i].isNotEmpty() || settings.midiInputIdentifiers[i].isNotEmpty());
            }
            if (known)
                midiInputManager->setMidiInputDevices(devices);
            else
                midiInputManager->setMidiInputs(settings.midiInputIds);
            for (const auto& name : midiInputManager->getActiveDeviceNames())
                consoleLog("  - ", name);
        } else {
            consoleLog("MIDI auto-detect enabled - opening all available devices...");
            midiInputManager->setAutoDetectEnabled(true);
        }
    }

    midiLearnComponent = std::make_unique<MidiLearnComponent>(scheduler);
    midiLearnComponent->setInterceptsMouseClicks(false, false);
    addChildComponent(*midiLearnComponent);
    midiLearnController = std::make_unique<MidiLearnController>(*midiLearnManager, *midiLearnComponent);
    midiLearnController->onShowExpressionRange = [this] { showExpressionRangeDialog(); };
    midiLearnController->onShowExpressionToEQ = [this] { showExpressionToEQDialog(); };
    midiLearnController->isLeslieProgramChangeMode = [this] { return leslieProgramChangeMode; };
    midiLearnController->setLeslieProgramChangeMode = [this](bool on) { leslieProgramChangeMode = on; };
    midiLearnController->setInputManager(midiInputManager.get());
    midiLearnController->attach();

    for (const auto& control : controls)
        control.widget->addMouseListener(this, false);
}

void CorvantheUIComponent::wireMidiHandlers()
{
    midiHandlers = std::make_unique<ConsoleMidiHandlers>(audioEngine);
    midiHandlers->board = this;
    midiHandlers->getExpressionEqLink = [this] { return expressionEqLink; };
    midiHandlers->getPresetKeyOptions = [this](ManualType manual) -> std::optional<ConsoleMidiHandlers::PresetKeyOptions> {
        if (manual == ManualType::Pedal)
            return std::nullopt;
        const auto& keyboard = getPresetKeyboard(static_cast<int>(manual));
        return ConsoleMidiHandlers::PresetKeyOptions { keyboard.receiveMidiNotes, keyboard.midiChannel, keyboard.noteMin,
                                                      keyboard.noteMax, keyboard.receiveProgramChange };
    };
    midiHandlers->pressPresetKey = [this](ManualType manual, int key) {
        if (manual != ManualType::Pedal)
            getPresetKeyboard(static_cast<int>(manual)).handleKeyPress(key);
    };
    midiHandlers->isLeslieProgramChangeMode = [this] { return leslieProgramChangeMode; };
    midiHandlers->getKeyboardState = [this](ManualType manual) { return &getKeyboardState(static_cast<int>(manual)); };
    midiHandlers->recordEvent = [recorder = midiRecorder.get()](const juce::MidiMessage& m) { recorder->recordEvent(m); };
    midiHandlers->sendEveryControl = [this] { sendEveryControlToEngine(); };
    if (midiInputManager != nullptr)
        midiHandlers->attach(*midiInputManager, *midiLearnManager, noteHolders);
}

void CorvantheUIComponent::updateUIFromMidi(const juce::String& elementId, float value)
{
    midiHandlers->updateUIFromMidi(elementId, value);
}

void CorvantheUIComponent::updateKeyboardFromMidi(int channel0, int note, int velocity)
{
    midiHandlers->updateKeyboardFromMidi(channel0, note, velocity);
}

void CorvantheUIComponent::showMidiLearnContextMenu(juce::Component* component, const juce::String& elementId)
{
    midiLearnController->showMidiLearnContextMenu(component, elementId);
}

void CorvantheUIComponent::loadMidiMappings() { midiLearnController->loadMidiMappings(); }

bool CorvantheUIComponent::saveMidiMappings() { return midiLearnController->saveMidiMappings(); }
