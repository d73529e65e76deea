// The console's audio and MIDI settings window: at most one. A window that
// shows is brought to the front; otherwise a new one replaces any hidden one.
// The dialog posts its close; the posted call deletes the dialog it was
// posted for, and only while the launcher still holds that one.
#pragma once

#include "AudioMidiSettingsDialog.h"
#include "common/WindowSlot.h"

class AudioMidiSettingsLauncher {
public:
    AudioMidiSettingsLauncher(SettingsStore& settingsManager, CorvantheAudioEngine& engine,
                              MidiInputManager& midiInputManager, LanguageManager& languageManager);
    ~AudioMidiSettingsLauncher();

    void show();
    // The engine was replaced by a new instance: the console sends its controls again.
    std::function<void()> onAudioRestarted;
    // A restart left nothing sounding: the console says so.
    std::function<void()> onAudioFailed;

    AudioMidiSettingsDialog* getDialog() const { return slot.get(); }

private:
    SettingsStore& settingsManager;
    CorvantheAudioEngine& engine;
    MidiInputManager& midiInputManager;
    LanguageManager& languageManager;
    WindowSlot<AudioMidiSettingsDialog> slot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioMidiSettingsLauncher)
};
