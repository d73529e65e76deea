/*
 * Finds keys on the open console and reads their state from two sides: the console's keyboard
 * state for lit keys, the tone generator for held ones.
 */
#include "PlayedConsole.h"

#include "HeldKeys.h"
#include "PedalBarKeyboard.h"
#include "TestPaths.h"
#include "dialogs/LanguageManager.h"

juce::Point<float> keyPosition(CorvantheUIComponent& console, int manual, int note)
{
    if (manual == 2) {
        auto& pedals = console.getPedalKeyboard();
        const auto bounds = pedals.getBoundsInParent().toFloat();
        return { bounds.getX() + pedals.getKeyX(note - pedals.lowestNote) + 6.0f, bounds.getCentreY() };
    }
    auto& keyboard = console.getManualKeyboard(manual);
    const auto bounds = keyboard.getBoundsInParent().toFloat();
    const auto key = keyboard.getRectangleForKey(note);
    const bool black = juce::MidiMessage::isMidiNoteBlack(note);
    // On a keyboard 100 px high a white key is hit at 85, below the black keys; a black key is hit
    // halfway down its own body.
    return { bounds.getX() + key.getCentreX(), bounds.getY() + key.getY() + key.getHeight() * (black ? 0.5f : 0.85f) };
}

bool isLit(CorvantheUIComponent& console, int manual, int note)
{
    return console.getKeyboardState(manual).isNoteOnForChannels(0xffff, note);
}

int keysDown(const CorvantheAudioEngine& engine)
{
    // Called for its wait: once it returns zero or more, the audio thread has taken the queued
    // events and the total below is current.
    if (upperKeysDown(engine) < 0)
        return -1;
    return engine.getEngineHandle()->modules.tonegen->keysDown;
}

void chooseShippedLanguage(const char* language)
{
    LanguageManager::saveCustomDirectoryPreference(shippedLanguagesFolder().getFullPathName());
    LanguageManager::saveLanguagePreference(language);
}
