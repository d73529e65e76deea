// The audio format and MIDI inputs: output device, sample rate, buffer size
// and the inputs to play from. Apply stores the choice in settings.xml, opens
// the ticked inputs (or returns to auto-detection) and restarts the engine
// only when the chosen rate, buffer size or device differs from the one shown
// at opening, or the engine does not run, or its stream stopped delivering.
// Message thread only; the restart
// blocks it while it lasts.
#pragma once

#include "LanguageManager.h"
#include "MidiInputListBoxModel.h"
#include "common/SettingsStore.h"
#include "engine_host/CorvantheAudioEngine.h"
#include "midi/MidiInputManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AudioMidiSettingsComponent : public juce::Component {
public:
    // The choices' item ids and their values, in item order from id 1.
    static constexpr int sampleRates[] = { 44100, 48000, 88200, 96000 };
    static constexpr int bufferSizes[] = { 64, 128, 256, 512, 1024, 2048 };
    static constexpr int defaultOutputId = 1;  // "(Defaut systeme)"; device k has id k + 2

    AudioMidiSettingsComponent(SettingsStore& settingsManager, CorvantheAudioEngine& engine,
                               MidiInputManager& midiInputManager, LanguageManager& languageManager);
    ~AudioMidiSettingsComponent() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Apply finished: the choice is stored, applied and the engine runs it.
    std::function<void()> onApplied;
    std::function<void()> onCancel;
    // The engine was replaced by a new instance, which starts from its defaults.
    std::function<void()> onAudioRestarted;
    // No format started: nothing sounds until one does.
    std::function<void()> onAudioFailed;

    void populateAudioDevices();
    void loadCurrentSettings();
    void onApplyClicked();
    void onRefreshClicked();

    // For the owner's tests.
    juce::ComboBox& getOutputChoice() { return outputChoice; }
    juce::ComboBox& getSampleRateChoice() { return sampleRateChoice; }
    juce::ComboBox& getBufferChoice() { return bufferChoice; }
    MidiInputListBoxModel& getMidiListModel() { return midiListModel; }
    juce::ListBox& getMidiList() { return midiList; }
    juce::TextButton& getApplyButton() { return applyButton; }
    juce::TextButton& getCancelButton() { return cancelButton; }
    juce::TextButton& getRefreshButton() { return refreshButton; }

private:
    // The record Apply stores: the stored one with this dialog's fields changed.
    SettingsStore::Settings makeChosenSettings() const;
    // Restarts at the chosen format; on failure brings the engine back at the
    // format it ran, says so, and returns false.
    bool restartEngine(const SettingsStore::Settings& chosen);
    // No format started: the organ is silent until one does. Says so, with
    // the device and format tried and the ones kept.
    void sayOrganSilent(const juce::String& tried, const juce::String& kept);
    void applyMidiInputs(const SettingsStore::Settings& chosen);

    SettingsStore& settingsManager;
    CorvantheAudioEngine& engine;
    LanguageManager& language;
    MidiInputManager& midiInputManager;

    juce::Label titleLabel { {}, "Audio / MIDI" };
    juce::Label audioSectionLabel { {}, "Audio (ALSA)" };
    juce::Label outputLabel { {}, "Sortie :" }, sampleRateLabel, bufferLabel { {}, "Tampon :" };
    juce::ComboBox outputChoice, sampleRateChoice, bufferChoice;
    juce::Label midiSectionLabel { {}, "MIDI (ALSA)" };
    juce::Label hintLabel { {}, "Cocher les claviers MIDI a utiliser. Vide = detection auto." };
    MidiInputListBoxModel midiListModel;
    const juce::String samplesText;  // after a buffer size: "256 samples"
    const juce::String systemReasonText;  // before the engine's reason: "The system says:"
    juce::ListBox midiList;
    juce::TextButton refreshButton { "Actualiser MIDI" }, applyButton { "Appliquer" }, cancelButton { "Annuler" };

    // The stored settings as read when the dialog opened, with the format the
    // engine runs (or, with none running, the one a start would try).
    SettingsStore::Settings currentSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioMidiSettingsComponent)
};
