// A program that starts the way the application does, as far as start-up
// safety goes: the same calls in the same order, on the real files of the
// user it runs as. It writes what it saw to a report file (every message box
// by its title) and answers each box with the number given, so a test can run
// it, quit it or kill it, and run it again.
//
//   startup_probe --report <file> [--answer <JUCE result>] [--quit-after-mark | --quit-at-once]
#include "common/MessageBoxes.h"
#include "common/Scheduler.h"
#include "startup/CrashReporter.h"
#include "startup/LogManager.h"
#include "startup/SafeModeManager.h"
#include "startup/StartupChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace {

class StartupProbe final : public juce::JUCEApplication {
public:
    // Not the organ's name: its windows must not pass for the organ's.
    const juce::String getApplicationName() override { return "Corvanthe start-up probe"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens(commandLine, true);
        report = juce::File(args[args.indexOf("--report") + 1].unquoted());
        const int answer = args.contains("--answer") ? args[args.indexOf("--answer") + 1].getIntValue() : -1;
        const bool quitAfterMark = args.contains("--quit-after-mark");
        const bool quitAtOnce = args.contains("--quit-at-once");
        MessageBoxes::setPresenter([this, answer](const MessageBoxes::Box& box, MessageBoxes::ResultCallback done) {
            write("box " + box.title);
            if (answer >= 0)
                juce::MessageManager::callAsync([this, answer, done] {
                    if (done)
                        done(answer);
                    write("answered");
                });
        });

        CrashReporter::getInstance().initialize();
        CrashReporter::getInstance().setCorvantheVersion(getApplicationVersion());
        SafeModeManager::getInstance().markStartupBegin();
        const auto result = StartupChecker::runStartupChecks(true);
        const auto& settings = SafeModeManager::getInstance().getSafeModeSettings();
        write("checks safeMode=" + juce::String(int(result.safeMode)) + " crashDetected="
              + juce::String(int(result.crashDetected)) + " shouldExit=" + juce::String(int(result.shouldExit))
              + " bufferSize=" + juce::String(settings.bufferSize) + " sampleRate=" + juce::String(settings.sampleRate));
        if (result.shouldExit)
            return;  // the checker quits once its alert is answered

        LogManager::getInstance().logsEnabled = false;
        CrashReporter::getInstance().setAudioState("Default", "JUCE Audio", 256, 48000.0);
        if (quitAtOnce) {
            // A clean quit well before the mark, as a user closing the window would.
            juce::MessageManager::callAsync([this] {
                write("quit");
                quit();
            });
            return;
        }
        Scheduler::system().callAfterDelay(5000, [this, quitAfterMark] {
            StartupChecker::markStartupSuccessful();
            write("marked");
            if (quitAfterMark)
                quit();
        });
    }

    void shutdown() override
    {
        CrashReporter::getInstance().shutdown();
        MessageBoxes::setPresenter({});
    }

    void systemRequestedQuit() override { quit(); }

private:
    void write(const juce::String& line) { report.appendText(line + "\n", false, false, nullptr); }

    juce::File report;
};

} // namespace

START_JUCE_APPLICATION(StartupProbe)
