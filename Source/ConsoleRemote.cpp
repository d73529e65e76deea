// The console's remote side: the server, the connection dot and what the
// phone reaches.
#include "CorvantheUIComponent.h"
#include "presets/BankSelector.h"
#include "presets/PresetKeyboard.h"
#include "remote/ConnectionIndicator.h"
#include "remote/RemoteConsole.h"

// Runs after buildPresets in the constructor, because makeRemoteControls takes the bank selector's
// pointer. Without an engine the dot still shows, but a click on it does nothing: showQRCodeDialog
// finds remoteConsole null.
void CorvantheUIComponent::initializeOSCController()
{
    // The server starts when the pairing dialog first opens.
    tcpController = std::make_unique<corvanthe::TCPController>();
    connectionIndicator = std::make_unique<corvanthe::ConnectionIndicator>();
    connectionIndicator->onClick = [this] { showQRCodeDialog(); };
    addAndMakeVisible(*connectionIndicator);
    // Without an engine there is nothing for a phone to play.
    if (audioEngine == nullptr)
        return;
    remoteConsole = std::make_unique<corvanthe::RemoteConsole>(*audioEngine, *tcpController, *connectionIndicator,
                                                                makeRemoteControls());
    remoteConsole->onSecretChanged = [this](const juce::String& secret) { pairingSecret = secret; };
    remoteConsole->setupCallbacks();
}

corvanthe::RemoteControls CorvantheUIComponent::makeRemoteControls()
{
    // The board and the bank selector go out as raw pointers; the console keeps owning both.
    corvanthe::RemoteControls remote;
    remote.board = widgets.get();
    remote.bankSelector = bankSelector.get();
    // Each closure captures manual by value, because the parameter is gone once presetAccess
    // returns. It also looks the preset keyboard up again on each call, so a changed note range or
    // MIDI setting is seen at once, without building the access anew.
    const auto presetAccess = [this](int manual) {
        corvanthe::PresetKeyboardAccess access;
        access.isReceivingMidiNotes = [this, manual] { return getPresetKeyboard(manual).receiveMidiNotes; };
        access.getNoteMin = [this, manual] { return getPresetKeyboard(manual).noteMin; };
        access.getNoteMax = [this, manual] { return getPresetKeyboard(manual).noteMax; };
        access.pressKey = [this, manual](int index) { getPresetKeyboard(manual).handleKeyPress(index); };
        return access;
    };
    remote.upperPresets = presetAccess(0);
    remote.lowerPresets = presetAccess(1);
    return remote;
}

void CorvantheUIComponent::showQRCodeDialog()
{
    if (remoteConsole != nullptr)
        remoteConsole->showPairingDialog(this);
}
