// The application object: start-up safety steps, the audio format, the engine
// started before any window exists, the one main window, and shutdown in a
// fixed order.
#pragma once

#include "engine_host/CorvantheAudioEngine.h"
#include "MainWindow.h"
#include "common/MessageBoxes.h"
#include "common/Scheduler.h"
#include "common/Windows.h"
#include "SettingsManager.h"
#include "startup/InstanceLock.h"
#include "startup/StartupChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>

class CorvantheApplication : public juce::JUCEApplication {
public:
    struct AudioFormat {
        int sampleRate;
        int bufferSize;
        juce::String deviceName;
    };
    // settings.xml's format when the file names one (the defaults when it is
    // unusable), else the start-up format.
    static AudioFormat chooseAudioFormat(const SettingsManager& settings);

    using StartupChecks = std::function<StartupChecker::Result()>;
    using Quit = std::function<void()>;
    // How long the default quit lets the program take to end.
    static constexpr std::chrono::seconds quitLimit { 10 };
    // The checks default to the real ones, with their dialogs; the quit to
    // JUCE's, after which the process posts no message any more, and which
    // ends the process after quitLimit when something still holds it.
    explicit CorvantheApplication(Scheduler& scheduler = Scheduler::system(), StartupChecks checks = {},
                                  Quit quit = {});
    ~CorvantheApplication() override { shutdown(); }

    const juce::String getApplicationName() override { return "CorvantheV2 Clean"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }
    // One instance per user, by our own lock (see InstanceLock), not JUCE's.
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override { quitApplication(); }

    CorvantheAudioEngine* getEngine() const { return engine.get(); }
    MainWindow* getMainWindow() const { return mainWindow.get(); }

private:
    Scheduler& scheduler;
    StartupChecks runStartupChecks;
    Quit quitApplication;
    StartupChecker::Result startupResult;
    // Held from the first step of start-up to the end of shutdown; a second
    // launch finds it taken and leaves without touching anything.
    std::unique_ptr<InstanceLock> instanceLock;
    // The organ's windows and where the keys go among them, on our scheduler.
    std::unique_ptr<Windows::Model> windows;
    // Every box, JUCE's own too, drawn as the box line draws them.
    std::unique_ptr<MessageBoxes::DefaultLook> boxLook;
    std::unique_ptr<SettingsManager> settingsManager;
    std::unique_ptr<CorvantheAudioEngine> engine;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvantheApplication)
};
