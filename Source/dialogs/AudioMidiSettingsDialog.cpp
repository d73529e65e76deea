/*
 * Wraps the settings panel in a window and passes its callbacks on to the owner. Applying,
 * cancelling, Escape and the title bar's button meet in closeButtonPressed(), which hides the
 * window and posts onClose.
 */
#include "AudioMidiSettingsDialog.h"

#include "common/Windows.h"

AudioMidiSettingsDialog::AudioMidiSettingsDialog(SettingsStore& settingsManager, CorvantheAudioEngine& engine,
                                                 MidiInputManager& midiInputManager, LanguageManager& languageManager)
    : juce::DocumentWindow("Parametres Audio / MIDI", juce::Colour(0xff1a1a1a), juce::DocumentWindow::closeButton, true)
{
    setUsingNativeTitleBar(true);
    auto component = std::make_unique<AudioMidiSettingsComponent>(settingsManager, engine, midiInputManager,
                                                                   languageManager);
    component->onApplied = [this] { closeButtonPressed(); };
    component->onCancel = [this] { closeButtonPressed(); };
    // The member is read when the event comes, so the owner can set it after construction.
    component->onAudioRestarted = [this] {
        if (onAudioRestarted)
            onAudioRestarted();
    };
    component->onAudioFailed = [this] {
        if (onAudioFailed)
            onAudioFailed();
    };
    // Kept before release() gives the panel to the window, which deletes it.
    content = component.get();
    setContentOwned(component.release(), true);
    centreWithSize(getWidth(), getHeight());
}

AudioMidiSettingsDialog::~AudioMidiSettingsDialog() = default;

void AudioMidiSettingsDialog::closeButtonPressed()
{
    Windows::close(*this);
    // Posted, because this can run inside the panel's own button callback, which must return
    // before the owner deletes the window.
    if (onClose)
        juce::MessageManager::callAsync(onClose);
}

bool AudioMidiSettingsDialog::keyPressed(const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return juce::DocumentWindow::keyPressed(key);
    closeButtonPressed();
    return true;
}
