// The console while the organ cannot sound: the power lamp and the line that
// say so for as long as it lasts, keys that stay up, and a key pressed
// meanwhile that says why nothing lights.
#include "CorvantheUIComponent.h"
#include "CustomMidiKeyboard.h"
#include "PedalBarKeyboard.h"
#include "SoundStatus.h"
#include "StreamWatch.h"
#include "dialogs/LanguageManager.h"
#include "midi/ConsoleMidiHandlers.h"

#include "engine_host/CorvantheAudioEngine.h"

void CorvantheUIComponent::buildSoundStatus()
{
    soundStatus = std::make_unique<SoundStatus>();
    addAndMakeVisible(*soundStatus);
    if (audioEngine != nullptr) {
        streamWatch = std::make_unique<StreamWatch>(
            *audioEngine, scheduler,
            std::vector<juce::MidiKeyboardState*> { &upperKeyboardState, &lowerKeyboardState, &pedalKeyboardState });
        streamWatch->onChanged = [this] { showSoundState(); };
    }
    const auto silent = [this] { return noteHolders.isSilent(); };
    const auto said = [this] { saySilentKey(); };
    for (auto* keyboard : { upperKeyboard.get(), lowerKeyboard.get() }) {
        keyboard->isSilent = silent;
        keyboard->onSilentPress = said;
    }
    pedalKeyboard->isSilent = silent;
    pedalKeyboard->onSilentPress = said;
    midiHandlers->isSilent = silent;
    midiHandlers->onSilentPress = said;
    // A MIDI input presses on its own thread.
    noteHolders.onSilentPress = [safe = safeThis] {
        juce::MessageManager::callAsync([safe] {
            if (safe != nullptr)
                safe->saySilentKey();
        });
    };
    showSoundState();
}

void CorvantheUIComponent::showSoundState()
{
    // A stop asked for leaves no error; only a start that failed does, or a
    // stream that stopped delivering.
    const bool lost = streamWatch != nullptr && streamWatch->check();
    const bool silent = audioEngine != nullptr
        && (lost || (!audioEngine->isRunning() && audioEngine->getLastError().isNotEmpty()));
    // What the keys held went with the engine that failed.
    if (silent && !noteHolders.isSilent())
        releaseDrawnKeys();
    noteHolders.setSilent(silent);
    if (silent)
        soundStatus->showSilent(languageManager->getText(lost ? LanguageKeys::consoleStreamLost : LanguageKeys::consoleSilent));
    else
        soundStatus->showSounding();
}

void CorvantheUIComponent::saySilentKey()
{
    if (!noteHolders.isSilent())
        return;
    const bool lost = streamWatch != nullptr && streamWatch->isLost();
    soundStatus->standOut(languageManager->getText(lost ? LanguageKeys::consoleStreamLostKey : LanguageKeys::consoleSilentKey));
    const int said = ++silentKeysSaid;
    afterDelay(silentKeyStandOutMs, [said](CorvantheUIComponent& console) {
        if (console.silentKeysSaid == said)
            console.soundStatus->settle();
    });
}
