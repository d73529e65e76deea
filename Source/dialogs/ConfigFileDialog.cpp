/*
 * Takes a chosen file through a check of its extension, a question to the user, a trial read and
 * the engine's own loading, then restarts the engine. The chooser and the question answer later,
 * through callbacks that do nothing once this object is gone. The audio format is settled before
 * the file is loaded, so the restart uses the stored or running format. Refusals and failures end
 * in a message box.
 */
#include "ConfigFileDialog.h"

#include "common/FileStore.h"
#include "common/MessageBoxes.h"
#include "common/Windows.h"

namespace {

void showBox(juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
{
    MessageBoxes::showMessage(icon, title, message);
}

void showLoadFailed()
{
    showBox(juce::MessageBoxIconType::WarningIcon, "Error",
            "Failed to load configuration file.\n\nPlease check the file format and try again.");
}

} // namespace

ConfigFileDialog::ConfigFileDialog(CorvantheAudioEngine& e, SettingsStore& s, LanguageManager&)
    : engine(e), settingsManager(s)
{
}

ConfigFileDialog::~ConfigFileDialog() = default;

void ConfigFileDialog::show()
{
    // Held as a member because the chooser must outlive this call while its window is open; a
    // second show() replaces it.
    chooser = std::make_unique<juce::FileChooser>("Select CorvantheV2 Dirty Configuration File",
                                                  juce::File::getSpecialLocation(juce::File::userDocumentsDirectory),
                                                  "*.cvn", true, false);
    Windows::launch(*chooser, juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                    [self = juce::WeakReference<ConfigFileDialog>(this)](const juce::FileChooser& c) {
                        // A cancelled chooser gives an empty file, which does not exist and so
                        // ends here.
                        const auto file = c.getResult();
                        if (self != nullptr && file.existsAsFile())
                            self->handleFileSelected(file);
                    });
}

void ConfigFileDialog::handleFileSelected(const juce::File& file)
{
    // Compared in lower case, so "ORGAN.CVN" is accepted.
    if (file.getFileExtension().toLowerCase() != ".cvn") {
        showBox(juce::MessageBoxIconType::WarningIcon, "Invalid File", "Please select a .cvn configuration file.");
        return;
    }
    MessageBoxes::Box box;
    box.icon = juce::MessageBoxIconType::QuestionIcon;
    box.title = "Load Configuration";
    box.message = "Load configuration from:\n\n" + file.getFullPathName()
                  + "\n\nCorvantheV2 Dirty will be restarted with this configuration.";
    box.buttons = { "Load", "Cancel" };
    MessageBoxes::show(box, [self = juce::WeakReference<ConfigFileDialog>(this), file](int result) {
        if (self != nullptr && result == 1)
            self->loadConfigFile(file);
    });
}

void ConfigFileDialog::loadConfigFile(const juce::File& file)
{
    // Checked by the file layer first: the engine's reader would wait for
    // ever on a FIFO and read a device or a huge file to its end.
    if (!FileStore::read(file, FileStore::documentCap).ok()) {
        showLoadFailed();
        return;
    }
    // Remembered because a refused file must start again just an engine that was playing.
    const bool wasRunning = engine.isRunning();
    if (wasRunning) {
        engine.stop();
        juce::Thread::sleep(100);
    }
    // The stored format, or the one the engine runs when none is stored (as at start).
    const bool hasStoredFormat = settingsManager.storesAudioFormat();
    // Loaded either way, but used only when a format is stored; otherwise the three values below
    // come from the engine.
    const auto stored = settingsManager.loadSettings();
    const int sampleRate = hasStoredFormat ? stored.sampleRate : engine.getSampleRate();
    const int bufferSize = hasStoredFormat ? stored.bufferSize : engine.getBufferSize();
    const auto device = hasStoredFormat ? stored.outputDevice : engine.getDeviceName();

    // Loading comes before the restart, so the new instance starts with the file's keys.
    if (!engine.loadConfigFile(file)) {
        // A refused file set no key: the stopped instance plays on as it was.
        if (wasRunning)
            engine.start();
        showLoadFailed();
        return;
    }
    // Runs even if the engine was stopped before, so a successful load leaves it playing.
    if (!engine.restart(sampleRate, bufferSize, device)) {
        if (onAudioFailed)
            onAudioFailed();
        showBox(juce::MessageBoxIconType::WarningIcon, "Error",
                "Configuration file loaded but failed to restart audio engine.");
        return;
    }
    // Called before the box is shown, so the controls are sent again without waiting for the
    // user's answer.
    if (onAudioRestarted)
        onAudioRestarted();
    showBox(juce::MessageBoxIconType::InfoIcon, "Configuration Loaded",
            "CorvantheV2 Dirty has been restarted with the new configuration:\n\n" + file.getFileName()
                + "\n\nUsing audio settings from settings.xml");
}
