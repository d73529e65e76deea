// The console's side of remote control: applies the phone's commands to the
// console's own controls and to the engine, composes the full state from the
// controls, shows the link on the connection dot and opens the pairing
// dialog. The console owns it with the server and the dot, and hands it its
// controls; everything here runs on the message thread.
#pragma once

#include "ConnectionIndicator.h"
#include "TCPController.h"
#include "controls/ControlBoard.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace corvanthe {

// What the remote needs of one preset keyboard.
struct PresetKeyboardAccess {
    std::function<bool()> isReceivingMidiNotes;
    std::function<int()> getNoteMin;
    std::function<int()> getNoteMax;
    std::function<void(int index)> pressKey;  // exactly as a press of preset key index
};

// The console as the remote sees it; everything it names outlives this
// object. A missing callback or selector is skipped.
struct RemoteControls {
    // The phone moves its controls as learned values move them
    // (ControlBoard::Reaction::asLearned).
    ControlBoard* board = nullptr;
    juce::ComboBox* bankSelector = nullptr;
    PresetKeyboardAccess upperPresets, lowerPresets;
};

class RemoteConsole {
public:
    RemoteConsole(CorvantheAudioEngine& engine, TCPController& server, ConnectionIndicator& indicator, RemoteControls controls);
    ~RemoteConsole();

    // Assigns the server's nine callbacks, which the server runs on the
    // message thread; the destructor clears them.
    void setupCallbacks();
    // Starts the server (on its own port, 9000 unless told otherwise) when it
    // is not running and opens the pairing dialog, whose every new secret goes
    // to the server (the old one pairs no one after it; a paired phone stays)
    // and to onSecretChanged.
    void showPairingDialog(juce::Component* console);
    std::function<void(const juce::String& secret)> onSecretChanged;

    void handleDrawbar(int manual, int index, int value);
    void handlePercussion(const juce::String& param, int value);
    void handleVibrato(const juce::String& param, int value);
    void handleLeslie(const juce::String& param, int value);
    void handleVolume(const juce::String& param, float value);
    void handleEffect(const juce::String& effect, const juce::String& param, float value);
    void handlePreset(const juce::String& action, int manual, int index);
    // Only while a phone is paired.
    void sendFullState();

private:
    // The phone's value for the control: moves it and sends it to the engine.
    void apply(const juce::String& id, double value);
    double positionOf(const juce::String& id) const;
    bool isEngineRunning() const { return engine.isRunning(); }

    CorvantheAudioEngine& engine;
    TCPController& server;
    ConnectionIndicator& indicator;
    RemoteControls controls;
    juce::WeakReference<RemoteConsole> self;

    JUCE_DECLARE_WEAK_REFERENCEABLE(RemoteConsole)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RemoteConsole)
};

} // namespace corvanthe
