// Picks an engine configuration file (lines of keys and values), confirms
// it, hands it to the engine and restarts the engine on the stored audio
// format. Not a window: a file chooser and message boxes, all asynchronous,
// each holding a weak reference, so the owner may delete it at any time.
// A file the engine refuses leaves the engine playing as it did.
#pragma once

#include "LanguageManager.h"
#include "common/SettingsStore.h"
#include "engine_host/CorvantheAudioEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ConfigFileDialog {
public:
    // Every text is fixed; the language manager is taken as every dialog takes it.
    ConfigFileDialog(CorvantheAudioEngine& engine, SettingsStore& settingsManager, LanguageManager& languageManager);
    ~ConfigFileDialog();

    // Opens the chooser; a chosen file goes to handleFileSelected.
    void show();
    // Refuses a file whose extension is not .cvn, else asks before loading it.
    void handleFileSelected(const juce::File& file);
    // Stops the engine, gives it the file and restarts it; reports the outcome.
    void loadConfigFile(const juce::File& file);

    // The engine was replaced by a new instance: the console sends its controls again.
    std::function<void()> onAudioRestarted;
    // The restart after a load left nothing sounding.
    std::function<void()> onAudioFailed;

private:
    CorvantheAudioEngine& engine;
    SettingsStore& settingsManager;
    std::unique_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ConfigFileDialog)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ConfigFileDialog)
};
