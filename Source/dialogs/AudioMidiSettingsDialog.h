// The audio and MIDI settings window, not modal, visible from the end of its
// constructor. Cancel, Escape, a completed Apply and the close button hide it and
// post onClose, in which the owner may delete it: the dialog never deletes
// itself.
#pragma once

#include "AudioMidiSettingsComponent.h"

class AudioMidiSettingsDialog : public juce::DocumentWindow {
public:
    AudioMidiSettingsDialog(SettingsStore& settingsManager, CorvantheAudioEngine& engine,
                            MidiInputManager& midiInputManager, LanguageManager& languageManager);
    ~AudioMidiSettingsDialog() override;

    // Hides the window and posts a copy of onClose.
    void closeButtonPressed() override;
    // Escape, when no control inside used it, closes the window as Cancel does.
    bool keyPressed(const juce::KeyPress& key) override;

    std::function<void()> onClose;
    // After every restart that left a new engine instance.
    std::function<void()> onAudioRestarted;
    // After a restart that left nothing sounding.
    std::function<void()> onAudioFailed;

    AudioMidiSettingsComponent& getContent() { return *content; }

private:
    AudioMidiSettingsComponent* content;  // owned by the window

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioMidiSettingsDialog)
};
