/*
 * Opens the settings window or brings the visible one forward, and links its callbacks to the
 * launcher's own. The slot owns the dialog.
 */
#include "AudioMidiSettingsLauncher.h"

AudioMidiSettingsLauncher::AudioMidiSettingsLauncher(SettingsStore& s, CorvantheAudioEngine& e, MidiInputManager& m,
                                                     LanguageManager& l)
    : settingsManager(s), engine(e), midiInputManager(m), languageManager(l)
{
}

AudioMidiSettingsLauncher::~AudioMidiSettingsLauncher() = default;

void AudioMidiSettingsLauncher::show()
{
    if (slot.bringToFrontOrClear())
        return;
    auto& dialog = slot.open(
        std::make_unique<AudioMidiSettingsDialog>(settingsManager, engine, midiInputManager, languageManager));
    // Tied to this dialog, so a late posted close cannot delete one opened after it.
    dialog.onClose = slot.deleterFor(dialog);
    // Called inside the dialog's Apply, while the launcher holds the dialog.
    dialog.onAudioRestarted = [this] {
        if (onAudioRestarted)
            onAudioRestarted();
    };
    // Tested at call time, so the launcher's callbacks may be set after show().
    dialog.onAudioFailed = [this] {
        if (onAudioFailed)
            onAudioFailed();
    };
}
