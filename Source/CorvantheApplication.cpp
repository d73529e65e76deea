#include "CorvantheApplication.h"

#include "common/MessageBoxes.h"
#include "startup/CrashReporter.h"
#include "startup/LogManager.h"
#include "startup/SafeModeManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

CorvantheApplication::AudioFormat CorvantheApplication::chooseAudioFormat(const SettingsManager& settings)
{
    const auto s = settings.loadSettings();
    if (!settings.storesAudioFormat())
        return { SettingsStore::startSampleRate, SettingsStore::startBufferSize, s.outputDevice };
    return { s.sampleRate, s.bufferSize, s.outputDevice };
}

namespace {

// A quit can wait on what never comes: a sound device that stopped taking
// audio holds the stream's stop, and closing the stream waits for the output
// behind it. Once the user has asked to quit, the program ends within the
// limit whatever still waits.
void endWithin(std::chrono::seconds limit)
{
    std::thread([limit] {
        std::this_thread::sleep_for(limit);
        std::fprintf(stderr, "Corvanthe: the quit did not end within %d s; ending now.\n", static_cast<int>(limit.count()));
        std::_Exit(1);
    }).detach();
}

void quitWithinLimit()
{
    endWithin(CorvantheApplication::quitLimit);
    juce::JUCEApplicationBase::quit();
}

} // namespace

CorvantheApplication::CorvantheApplication(Scheduler& s, StartupChecks checks, Quit quit)
    : scheduler(s),
      runStartupChecks(checks ? std::move(checks) : StartupChecks([] { return StartupChecker::runStartupChecks(true); })),
      quitApplication(quit ? std::move(quit) : Quit(quitWithinLimit))
{
}

void CorvantheApplication::initialise(const juce::String&)
{
    auto lock = std::make_unique<InstanceLock>(InstanceLock::userLockFile());
    if (lock->heldElsewhere()) {
        std::cerr << "Corvanthe is already running." << std::endl;
        quitApplication();
        return;
    }
    instanceLock = std::move(lock);
    windows = std::make_unique<Windows::Model>(scheduler);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr) {
        std::cerr << "Corvanthe: no display found (is DISPLAY set?)" << std::endl;
        setApplicationReturnValue(1);
        quitApplication();
        return;
    }
    boxLook = std::make_unique<MessageBoxes::DefaultLook>();
    auto& crashReporter = CrashReporter::getInstance();
    crashReporter.initialize();
    crashReporter.setCorvantheVersion(getApplicationVersion());
    SafeModeManager::getInstance().markStartupBegin();
    // Boxes raised until the main window shows wait for it: one opened before
    // would end up behind it, and the console would answer no click.
    MessageBoxes::holdForMainWindow();
    startupResult = runStartupChecks();
    // The checker ends the application itself, once its alert is answered.
    if (startupResult.shouldExit) {
        MessageBoxes::setMainWindow(nullptr);
        return;
    }
    LogManager::getInstance().logsEnabled = false;

    settingsManager = std::make_unique<SettingsManager>();
    engine = std::make_unique<CorvantheAudioEngine>();
    // The engine runs before any window exists; without sound the console
    // still opens and skips every engine call.
    const auto format = chooseAudioFormat(*settingsManager);
    if (engine->initialize(format.sampleRate, format.bufferSize, format.deviceName))
        engine->start();
    const bool hasSettings = SettingsManager::getSettingsFile().existsAsFile();
    const auto deviceName = hasSettings ? settingsManager->loadSettings().outputDevice : juce::String("Default");
    // After the format was read from it as the start always reads it.
    SettingsManager::keepUnreadableFileAtStart();

    mainWindow = std::make_unique<MainWindow>(getApplicationName(), *engine, scheduler);
    MessageBoxes::setMainWindow(mainWindow.get());

    crashReporter.setAudioState(deviceName, "JUCE Audio", engine->getBufferSize(), static_cast<double>(engine->getSampleRate()));
    scheduler.callAfterDelay(5000, [] { StartupChecker::markStartupSuccessful(); });
}

void CorvantheApplication::shutdown()
{
    if (instanceLock == nullptr)
        return;  // never started, or already shut down
    CrashReporter::getInstance().shutdown();
    if (engine != nullptr)
        engine->stop();
    MessageBoxes::setMainWindow(nullptr);
    mainWindow.reset();
    windows.reset();
    engine.reset();
    settingsManager.reset();
    // A delayed call still waiting (the overlay's steps, the start-up mark)
    // would hold what is gone until the process ends: dropped unrun.
    scheduler.cancelPending();
    Scheduler::system().cancelPending();
    boxLook.reset();
    instanceLock.reset();
}
