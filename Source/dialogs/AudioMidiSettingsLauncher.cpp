#include "AudioMidiSettingsLauncher.h"

AudioMidiSettingsLauncher::AudioMidiSettingsLauncher(SettingsManager& s, CorvantheAudioEngine& e, MidiInputManager& m,
                                                     LanguageManager& l)
    : settingsManager(s), engine(e), midiInputManager(m), languageManager(l)
{
}

AudioMidiSettingsLauncher::~AudioMidiSettingsLauncher() = default;

void AudioMidiSettingsLauncher::show()
{
    if (dialog != nullptr && dialog->isVisible()) {
        dialog->toFront(true);
        return;
    }
    dialog.reset();
    dialog = std::make_unique<AudioMidiSettingsDialog>(settingsManager, engine, midiInputManager, languageManager);
    juce::Component::SafePointer<juce::Component> posted(dialog.get());
    dialog->onClose = [self = juce::WeakReference<AudioMidiSettingsLauncher>(this), posted] {
        if (self != nullptr && posted != nullptr && self->dialog.get() == posted.getComponent())
            self->dialog.reset();
    };
    // Called inside the dialog's Apply, while the launcher holds the dialog.
    dialog->onAudioRestarted = [this] {
        if (onAudioRestarted)
            onAudioRestarted();
    };
}
