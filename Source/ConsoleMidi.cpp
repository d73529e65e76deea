// The console's MIDI: the on-screen keyboards' notes and the recorder, the
// routing, inputs from settings.xml, learned values, mirrored keys and the
// learn menu.
#include "ConsoleLog.h"
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "ManualConfigRouting.h"
#include "PedalBarKeyboard.h"
#include "midi/ConsoleMidiHandlers.h"
#include "midi/KeptFileNotice.h"
#include "midi/ManualConfigManager.h"
#include "midi/MidiInputManager.h"
#include "midi/MidiLearnComponent.h"
#include "midi/MidiLearnController.h"
#include "midi/MidiLearnManager.h"
#include "midi/MidiRecorder.h"
#include "midi/UIKeyboardNoteHandler.h"
#include "presets/PresetKeyboard.h"
#include "startup/ScopedCoutFilter.h"

#include "engine_host/CorvantheAudioEngine.h"

// Has to run before buildMidi, whose wiring takes the recorder's plain pointer. Each on-screen
// keyboard gets a handler that listens to its state and works on the shared noteHolders.
void CorvantheUIComponent::buildNoteHandlers()
{
    using Manual = CorvantheAudioEngine::Manual;
    midiRecorder = std::make_unique<MidiRecorder>();
    // The tuples hold references, so the loop's assignment fills the console's own handler members
    // and not copies.
    const std::tuple<std::unique_ptr<UIKeyboardNoteHandler>&, int, juce::MidiKeyboardState&> handlers[] = {
        { upperNoteHandler, static_cast<int>(Manual::Upper), upperKeyboardState },
        { lowerNoteHandler, static_cast<int>(Manual::Lower), lowerKeyboardState },
        { pedalNoteHandler, static_cast<int>(Manual::Pedal), pedalKeyboardState },
    };
    for (const auto& [handler, manual, state] : handlers) {
        handler = std::make_unique<UIKeyboardNoteHandler>(&noteHolders, manual, scheduler);
        // The state keeps a plain pointer and does not own the handler, so a handler must not be
        // destroyed while its state can still notify it.
        state.addListener(handler.get());
    }
}

// The order carries dependencies: routing and learn managers come before the input manager, the
// handlers are wired before initializeMidi opens inputs, and the mappings load last because
// initializeMidi creates the controller that loads them. The keyboards, widgets, recorder and
// settingsManager must already exist.
void CorvantheUIComponent::buildMidi()
{
    manualConfigManager = std::make_unique<ManualConfigManager>();
    // An empty File means no copy was kept, and then there is no notice.
    if (manualConfigManager->getKeptCopy() != juce::File())
        showKeptFileNotice("MIDI Routing", ManualConfigManager::getConfigFile(), manualConfigManager->getKeptCopy(),
                           "The default routing is used.");
    manualConfigManager->onWriteFailed = [](const juce::String& failure) {
        showWriteFailureNotice("MIDI Routing Not Saved", "the MIDI routing", failure,
                               "The routing holds only until the organ closes.");
    };
    keyboardRouting = std::make_unique<ManualConfigRouting>(*manualConfigManager);
    upperKeyboard->manual = 0;
    lowerKeyboard->manual = 1;
    // One routing object serves all three keyboards, so they see the same configuration.
    upperKeyboard->configManager = lowerKeyboard->configManager = pedalKeyboard->configManager = keyboardRouting.get();

    midiLearnManager = std::make_unique<MidiLearnManager>();
    // Without an engine the input manager stays null; code that uses it tests for that.
    if (audioEngine != nullptr) {
        midiInputManager = std::make_unique<MidiInputManager>(*midiLearnManager, *audioEngine, noteHolders,
                                                              MidiDeviceProvider::system(), scheduler);
        midiInputManager->setManualConfigManager(manualConfigManager.get());
    }
    wireMidiHandlers();

    const auto settings = settingsManager->loadSettings();
    expressionMin = settings.expressionMin;
    expressionMax = settings.expressionMax;
    // From here on the console's output passes only while the log switch is on.
    coutFilter = std::make_unique<ScopedCoutFilter>();
    initializeMidi(settings);
    loadMidiMappings();
}

// Opens the inputs first, then builds the learn overlay and its controller, which exist even
// without an engine. The widgets must be built by now, as the last loop goes through them.
void CorvantheUIComponent::initializeMidi(const SettingsManager::Settings& settings)
{
    if (midiInputManager != nullptr) {
        // The stored inputs count only with auto-detect off and at least one entry; auto-detect
        // off with an empty list still opens all devices.
        if (!settings.autoDetectMidi && !settings.midiInputIds.isEmpty()) {
            consoleLog("Using ", settings.midiInputIds.size(), " manually configured MIDI input(s)...");
            midiInputManager->setAutoDetectEnabled(false);
            // By identifier, or name, where the file has them: positions change
            // when devices come and go.
            bool known = true;
            juce::Array<juce::MidiDeviceInfo> devices;
            // The three lists run in parallel: entry i of each describes the same input.
            for (int i = 0; i < settings.midiInputIds.size(); ++i) {
                devices.add({ settings.midiInputNames[i], settings.midiInputIdentifiers[i] });
                // One entry with neither name nor identifier turns the whole list back to
                // positions: with three inputs of which two are named, known ends false and all
                // three go through setMidiInputs.
                known = known && (settings.midiInputNames[i].isNotEmpty() || settings.midiInputIdentifiers[i].isNotEmpty());
            }
            if (known)
                midiInputManager->setMidiInputDevices(devices);
            else
                midiInputManager->setMidiInputs(settings.midiInputIds);
            // Lists what the manager reports as active, not what the settings asked for.
            for (const auto& name : midiInputManager->getActiveDeviceNames())
                consoleLog("  - ", name);
        } else {
            consoleLog("MIDI auto-detect enabled - opening all available devices...");
            midiInputManager->setAutoDetectEnabled(true);
        }
    }

    midiLearnComponent = std::make_unique<MidiLearnComponent>(scheduler);
    midiLearnComponent->setInterceptsMouseClicks(false, false);
    // Added as a hidden child; this call, unlike addAndMakeVisible, does not show it.
    addChildComponent(*midiLearnComponent);
    midiLearnController = std::make_unique<MidiLearnController>(*midiLearnManager, *midiLearnComponent);
    // The callbacks are in place before attach, so the controller starts with them set.
    midiLearnController->onShowExpressionRange = [this] { showExpressionRangeDialog(); };
    midiLearnController->onShowExpressionToEQ = [this] { showExpressionToEQDialog(); };
    // The flag itself lives in the console; the controller reads and changes it through this pair,
    // and the MIDI handlers read the same one.
    midiLearnController->isLeslieProgramChangeMode = [this] { return leslieProgramChangeMode; };
    midiLearnController->setLeslieProgramChangeMode = [this](bool on) { leslieProgramChangeMode = on; };
    // Null without an engine.
    midiLearnController->setInputManager(midiInputManager.get());
    midiLearnController->attach();

    // The console hears the mouse events of each control's widget; false leaves out events of that
    // widget's children.
    for (const auto& control : widgets->getControls())
        control.widget->addMouseListener(this, false);
}

// Gives the handlers their access to the console as callbacks, so each value is read when it is
// needed. The engine passed in can be null.
void CorvantheUIComponent::wireMidiHandlers()
{
    midiHandlers = std::make_unique<ConsoleMidiHandlers>(audioEngine);
    midiHandlers->board = widgets.get();
    midiHandlers->getExpressionEqLink = [this] { return expressionEqLink; };
    // The pedal has no preset keyboard and gets no options. For the manuals the options are read
    // anew at each call, so a changed channel or note range counts at once.
    midiHandlers->getPresetKeyOptions = [this](ManualType manual) -> std::optional<ConsoleMidiHandlers::PresetKeyOptions> {
        if (manual == ManualType::Pedal)
            return std::nullopt;
        const auto& keyboard = getPresetKeyboard(static_cast<int>(manual));
        return ConsoleMidiHandlers::PresetKeyOptions { keyboard.receiveMidiNotes, keyboard.midiChannel, keyboard.noteMin,
                                                      keyboard.noteMax, keyboard.receiveProgramChange };
    };
    // A key for the pedal is dropped, for the same reason.
    midiHandlers->pressPresetKey = [this](ManualType manual, int key) {
        if (manual != ManualType::Pedal)
            getPresetKeyboard(static_cast<int>(manual)).handleKeyPress(key);
    };
    midiHandlers->isLeslieProgramChangeMode = [this] { return leslieProgramChangeMode; };
    midiHandlers->getKeyboardState = [this](ManualType manual) { return &getKeyboardState(static_cast<int>(manual)); };
    // The recorder's pointer is captured here once, so the recorder must exist before this call
    // and stay the same object afterwards.
    midiHandlers->recordEvent = [recorder = midiRecorder.get()](const juce::MidiMessage& m) { recorder->recordEvent(m); };
    midiHandlers->recordReceived = [recorder = midiRecorder.get()](const juce::MidiMessage& m,
                                                                   const std::optional<MidiLearnManager::LearnedValue>& moved) {
        // A message that moved no learned control is still recorded, with an empty move.
        std::optional<ReceivedMove> move;
        if (moved)
            move = ReceivedMove { moved->elementId, moved->value };
        recorder->recordReceived(m, std::move(move));
    };
    midiHandlers->sendEveryControl = [this] { sendEveryControlToEngine(); };
    // Without inputs the handlers still serve recorder playback and the update methods below.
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

// Usable only after initializeMidi has made the controller, as are the two mapping methods below.
void CorvantheUIComponent::showMidiLearnContextMenu(const ConsoleControl& control)
{
    midiLearnController->showMidiLearnContextMenu(control);
}

void CorvantheUIComponent::loadMidiMappings() { midiLearnController->loadMidiMappings(); }

bool CorvantheUIComponent::saveMidiMappings() { return midiLearnController->saveMidiMappings(); }
