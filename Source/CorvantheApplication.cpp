#include "CorvantheApplication.h"

#include <iostream>

CorvantheApplication::AudioFormat CorvantheApplication::chooseAudioFormat(const SettingsManager& settings)
{
    if (!SettingsManager::getSettingsFile().existsAsFile())
        return { 48000, 256, {} };
    const auto s = settings.loadSettings();
    return { s.sampleRate, s.bufferSize, s.outputDevice };
}

CorvantheApplication::CorvantheApplication(Scheduler& s) : scheduler(s) {}

void CorvantheApplication::initialise(const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr) {
        std::cerr << "Corvanthe: no display found (is DISPLAY set?)" << std::endl;
        setApplicationReturnValue(1);
        quit();
        return;
    }
    settingsManager = std::make_unique<SettingsManager>();
    engine = std::make_unique<CorvantheAudioEngine>();
    // The engine runs before any window exists; without sound the console
    // still opens and skips every engine call.
    const auto format = chooseAudioFormat(*settingsManager);
    if (engine->initialize(format.sampleRate, format.bufferSize, format.deviceName))
        engine->start();

    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *engine, scheduler);
}

void CorvantheApplication::shutdown()
{
    if (engine != nullptr)
        engine->stop();
    mainWindow.reset();
    engine.reset();
    settingsManager.reset();
}
